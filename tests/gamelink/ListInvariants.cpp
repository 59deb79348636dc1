/*
 * Checks a list of map items against fixed rules and returns the first broken rule as text, or an
 * empty string when all hold. It also reads a memory image to find the addresses of the player's
 * position and, when the player is in a vehicle, that vehicle's position.
 */
#include "tests/gamelink/ListInvariants.h"

#include "gamelink/GameLayout.h"

#include <set>
#include <utility>

// An empty list passes, and a non-empty list must start with the player.
std::string brokenInvariant(const std::vector<gamelink::MapItem> &items)
{
    if (items.empty())
        return {};
    if (items.front().kind != gamelink::ItemKind::CJ || items.front().number != 0 ||
        items.front().heading != 0.0f)
        return "the first item is not the player";
    // Lists longer than 1027 items are rejected.
    if (items.size() > 1 + 620 + 150 + 256)
        return "more items than the tables hold";
    std::set<std::pair<int, int>> numbers;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const gamelink::MapItem &item = items[i];
        const std::string where = "item " + std::to_string(i) + ": ";
        if (!gamelink::isValidKind(static_cast<int>(item.kind)))
            return where + "kind out of range";
        if (i > 0 && item.kind == gamelink::ItemKind::CJ)
            return where + "a second player";
        if (item.number < 0)
            return where + "negative number";
        // Numbers need only be unique within one kind, so the same number may appear under two
        // kinds.
        if (!numbers.insert({static_cast<int>(item.kind), item.number}).second)
            return where + "number repeated within its kind";
        if (item.kind != gamelink::ItemKind::Tag && item.heading != 0.0f)
            return where + "heading on an item that is not a tag";
    }
    return {};
}

std::vector<std::uint64_t> playerPositions(const gamelink::MemoryImage &image)
{
    namespace L = gamelink::layout;
    const auto ped = image.peekValue<std::uint32_t>(L::playerPointer);
    if (ped == 0)
        return {};
    // The matrix pointer is widened to 64 bits before the position offset is added.
    const auto matrixOf = [&](std::uint32_t entity) {
        return std::uint64_t{image.peekValue<std::uint32_t>(entity + L::playerMatrixOffset)} +
               L::matrixPosition;
    };
    std::vector<std::uint64_t> positions{matrixOf(ped)};
    const auto vehicle = image.peekValue<std::uint32_t>(ped + L::pedVehicle);
    // The result holds no addresses when the player pointer is zero. It holds a second address
    // only when the in-vehicle flag is set and the vehicle pointer is non-zero.
    if ((image.peekValue<std::uint8_t>(ped + L::pedFlags) & L::pedInVehicle) && vehicle != 0)
        positions.push_back(matrixOf(vehicle));
    return positions;
}
