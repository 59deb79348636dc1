#pragma once

#include "gamelink/GameLayout.h"
#include "gamelink/ItemKind.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

namespace gamelink {

// The game's pickup and unique-jump records, the same in its memory and in its save files: which
// of them are collectibles still to find, and where.
class CollectibleRecord
{
public:
    // The collectible a pickup record of this model is, if any.
    static std::optional<ItemKind> pickupKind(const std::uint8_t *record)
    {
        switch (load<std::int16_t>(record + layout::pickupModel)) {
        case layout::modelSnapshot:
            return ItemKind::Snapshot;
        case layout::modelHorseshoe:
            return ItemKind::Horseshoe;
        case layout::modelOyster:
            return ItemKind::Oyster;
        default:
            return std::nullopt;
        }
    }
    // Whether the pickup is still there to collect: the types the game gives its collectibles
    // while they lie about (3, 20); 0 once taken.
    static bool pickupLeft(const std::uint8_t *record)
    {
        const std::uint8_t type = record[layout::pickupState];
        return type == 3 || type == 20;
    }
    // Its place in world units; the record holds eighths of one.
    static std::array<float, 3> pickupPlace(const std::uint8_t *record)
    {
        std::array<float, 3> place{};
        for (std::size_t axis = 0; axis < 3; ++axis)
            place[axis] =
                static_cast<float>(load<std::int16_t>(record + layout::pickupX + 2 * axis)) /
                layout::pickupUnitsPerWorld;
        return place;
    }

    static bool jumpDone(const std::uint8_t *record) { return record[layout::jumpDone] != 0; }
    // The jump is where its start box is: the middle of the ramp, not one corner of it. World
    // units; none for a box that is no number.
    static std::optional<std::array<float, 3>> jumpPlace(const std::uint8_t *record)
    {
        std::array<float, 3> centre{};
        for (std::size_t axis = 0; axis < 3; ++axis) {
            centre[axis] = (load<float>(record + layout::jumpStartMin + 4 * axis) +
                            load<float>(record + layout::jumpStartMax + 4 * axis)) /
                           2.0f;
            if (!std::isfinite(centre[axis]))
                return std::nullopt;
        }
        return centre;
    }

private:
    template <typename T> static T load(const std::uint8_t *bytes)
    {
        T value;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }
};

} // namespace gamelink
