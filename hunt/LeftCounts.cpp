/*
 * Tallies items per kind into an array indexed by kindIndex: of counts every item, including the
 * player at the front, and lockedOf counts only those marked locked.
 */
#include "hunt/LeftCounts.h"

namespace hunt {

LeftCounts::Counts LeftCounts::of(const std::vector<gamelink::MapItem> &items)
{
    Counts counts{};
    for (const gamelink::MapItem &item : items) {
        ++counts[gamelink::kindIndex(item.kind)];
    }
    return counts;
}

LeftCounts::Counts LeftCounts::lockedOf(const std::vector<gamelink::MapItem> &items)
{
    Counts counts{};
    for (const gamelink::MapItem &item : items) {
        if (item.locked)
            ++counts[gamelink::kindIndex(item.kind)];
    }
    return counts;
}

} // namespace hunt
