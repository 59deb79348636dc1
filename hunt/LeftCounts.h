#pragma once

#include "gamelink/ItemKind.h"
#include "gamelink/MapItem.h"

#include <array>
#include <cstddef>
#include <vector>

namespace hunt {

// How many items of each kind the list still holds, indexed by kind (the player counts as the
// one CJ).
class LeftCounts
{
public:
    using Counts = std::array<std::size_t, gamelink::itemKindCount>;

    static Counts of(const std::vector<gamelink::MapItem> &items);
    // Of those, the ones in cities the story has not opened yet.
    static Counts lockedOf(const std::vector<gamelink::MapItem> &items);
};

} // namespace hunt
