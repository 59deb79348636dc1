/*
 * Turns a click into map coordinates and finds the shown item nearest to it, measuring by the
 * larger of the x and y distances and only within limit.
 */
#include "mapview/Picking.h"

#include "gamelink/ItemKind.h"
#include "mapview/MapState.h"

#include <algorithm>
#include <cmath>

namespace mapview {

Picking::MapPoint Picking::clickToMap(const MapState &state, QPoint pos)
{
    const QPointF p = state.view().widgetToMap(pos);
    return {static_cast<float>(p.x()), static_cast<float>(p.y())};
}

std::optional<gamelink::MapItem> Picking::pick(const std::vector<gamelink::MapItem> &items,
                                               int flags, MapPoint click)
{
    const gamelink::MapItem *picked = nullptr;
    float pickedDistance = 2147483648.0f;
    for (const gamelink::MapItem &item : items) {
        if (!gamelink::isValidKind(item.kind) || (flags & (1 << item.kind)) == 0)
            continue;
        const float dx = std::abs(click.x - item.x);
        const float dy = std::abs(click.y - item.y);
        const float distance = std::max(dx, dy);
        // The comparison is strict: an item is taken only when it is nearer than both the best so
        // far and limit, so on a tie the earlier item in the list wins.
        if (distance < std::min(pickedDistance, limit)) {
            picked = &item;
            pickedDistance = distance;
        }
    }
    if (!picked)
        return std::nullopt;
    return *picked;
}

} // namespace mapview
