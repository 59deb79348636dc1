#include "hunt/Nearest.h"

#include "gamelink/GameLayout.h"
#include "gamelink/ItemKind.h"

#include <cmath>

namespace hunt {

namespace {

// The game's own float back from map units, so that whole distances come out whole.
double world(float mapUnits)
{
    return static_cast<float>(static_cast<double>(mapUnits) * gamelink::layout::worldPerMap);
}

} // namespace

std::optional<Nearest::Found> Nearest::find(const std::vector<gamelink::MapItem> &items, int flags)
{
    if (items.empty())
        return std::nullopt;
    const gamelink::MapItem &player = items.front();
    std::optional<Found> nearest;
    for (std::size_t i = 1; i < items.size(); ++i) {
        const gamelink::MapItem &item = items[i];
        if (!gamelink::isValidKind(item.kind) ||
            item.kind == static_cast<int>(gamelink::ItemKind::CJ) ||
            (flags & (1 << item.kind)) == 0)
            continue;
        const double distance =
            std::hypot(world(item.x) - world(player.x), world(item.y) - world(player.y));
        if (!nearest || distance < nearest->worldDistance)
            nearest = Found{item, distance};
    }
    return nearest;
}

} // namespace hunt
