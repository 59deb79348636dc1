/*
 * Supplies the filters that the cue and the route share, and the nearest pick itself. find
 * measures the straight world distance from the first item, the player, to each item that passes
 * isCandidate, and keeps the closest.
 */
#include "hunt/Nearest.h"

#include "gamelink/Geometry.h"
#include "gamelink/ItemKind.h"

namespace hunt {

std::optional<Nearest::Found> Nearest::find(const std::vector<gamelink::MapItem> &items,
                                            gamelink::KindSet shown)
{
    if (items.empty())
        return std::nullopt;
    using gamelink::WorldPoint;
    const WorldPoint player = WorldPoint::of(items.front());
    std::optional<Found> nearest;
    // The loop starts at 1 to skip the player; the strict < keeps the earliest item among equal
    // distances.
    for (std::size_t i = 1; i < items.size(); ++i) {
        const gamelink::MapItem &item = items[i];
        if (!isCandidate(item, shown))
            continue;
        const double distance = player.distanceTo(WorldPoint::of(item));
        if (!nearest || distance < nearest->worldDistance)
            nearest = Found{item, distance};
    }
    return nearest;
}

bool Nearest::isCandidate(const gamelink::MapItem &item, gamelink::KindSet shown)
{
    return !item.locked && isShown(item, shown);
}

bool Nearest::isShown(const gamelink::MapItem &item, gamelink::KindSet shown)
{
    // CJ is refused here even when shown contains his kind, so the player is never a candidate.
    return item.kind != gamelink::ItemKind::CJ && shown.contains(item.kind);
}

} // namespace hunt
