#include "hunt/LeftCounts.h"

namespace hunt {

LeftCounts::Counts LeftCounts::of(const std::vector<gamelink::MapItem> &items)
{
    Counts counts{};
    for (const gamelink::MapItem &item : items) {
        if (gamelink::isValidKind(item.kind))
            ++counts[static_cast<std::size_t>(item.kind)];
    }
    return counts;
}

LeftCounts::Counts LeftCounts::lockedOf(const std::vector<gamelink::MapItem> &items)
{
    Counts counts{};
    for (const gamelink::MapItem &item : items) {
        if (item.locked && gamelink::isValidKind(item.kind))
            ++counts[static_cast<std::size_t>(item.kind)];
    }
    return counts;
}

} // namespace hunt
