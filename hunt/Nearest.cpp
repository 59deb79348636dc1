#include "hunt/Nearest.h"

#include "gamelink/ItemKind.h"
#include "hunt/WorldPoint.h"

namespace hunt {

std::optional<Nearest::Found> Nearest::find(const std::vector<gamelink::MapItem> &items, int flags)
{
    if (items.empty())
        return std::nullopt;
    const WorldPoint player = WorldPoint::of(items.front());
    std::optional<Found> nearest;
    for (std::size_t i = 1; i < items.size(); ++i) {
        const gamelink::MapItem &item = items[i];
        if (!isCandidate(item, flags))
            continue;
        const double distance = player.distanceTo(WorldPoint::of(item));
        if (!nearest || distance < nearest->worldDistance)
            nearest = Found{item, distance};
    }
    return nearest;
}

bool Nearest::isCandidate(const gamelink::MapItem &item, int flags)
{
    return !item.locked && isShown(item, flags);
}

bool Nearest::isShown(const gamelink::MapItem &item, int flags)
{
    return gamelink::isValidKind(item.kind) &&
           item.kind != static_cast<int>(gamelink::ItemKind::CJ) && (flags & (1 << item.kind)) != 0;
}

} // namespace hunt
