#pragma once

#include "gamelink/ItemKind.h"

#include <array>
#include <cstdint>
#include <optional>

namespace gamelink {

// What the game says about the situation the player is in, read in the same refresh as the
// items. A part that could not be read is empty: it is never guessed, and the aids that need it
// behave as they do without it.
struct GameSituation
{
    // Compass bearings in degrees, 0 north (+y), 90 east (+x), clockwise, in [0, 360). view is
    // where the camera looks, heading where the player's entity (ped or vehicle) faces; empty
    // when unread, or when the vector is (nearly) vertical and names no bearing.
    std::optional<double> view;
    std::optional<double> heading;
    // CGame::currArea: 0 is the outside world, any other value an interior.
    std::optional<std::int32_t> area;
    // The timer's user or code pause.
    std::optional<bool> paused;
    // The front-end menu is open.
    std::optional<bool> menu;
    std::optional<bool> cutscene;
    // STAT_CITY_UNLOCKED: 0 Los Santos alone, 1 San Fierro too, 2 and above every city.
    std::optional<std::int32_t> cities;
    // STAT_PROGRESS_MADE as the game shows it: percent, 0 to 100.
    std::optional<double> progress;

    // The game's own collected and total counts of a kind, indexed by ItemKind.
    struct Count
    {
        std::int32_t collected = 0;
        std::int32_t total = 0;
        friend bool operator==(const Count &, const Count &) = default;
    };
    std::array<std::optional<Count>, itemKindCount> counts{};

    // Known to be indoors: the player's position is the interior's own space.
    bool inside() const { return area.has_value() && *area != 0; }
    // Known to be paused or in the menu.
    bool halted() const { return paused.value_or(false) || menu.value_or(false); }
    bool inCutscene() const { return cutscene.value_or(false); }
    // Trail, cue and teleport go on only while none of the three holds.
    bool playing() const { return !inside() && !halted() && !inCutscene(); }

    friend bool operator==(const GameSituation &, const GameSituation &) = default;
};

} // namespace gamelink
