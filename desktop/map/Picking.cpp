/*
 * Turns a double-click into the item it names. clickToMap converts the widget position into map
 * units through the state's view. pick then compares that point with each shown item's position,
 * taken into the same units by View::toMap.
 */
#include "desktop/map/Picking.h"

#include "desktop/map/MapState.h"
#include "desktop/map/View.h"
#include "gamelink/ItemKind.h"

#include <algorithm>
#include <cmath>

namespace desktop {

Picking::MapPoint Picking::clickToMap(const MapState &state, QPoint pos)
{
    const QPointF p = state.view().widgetToMap(pos);
    return {static_cast<float>(p.x()), static_cast<float>(p.y())};
}

std::optional<gamelink::MapItem> Picking::pick(const std::vector<gamelink::MapItem> &items,
                                               gamelink::KindSet shown, MapPoint click)
{
    const gamelink::MapItem *picked = nullptr;
    // Starts above any real distance, so until something is picked the bar is the limit alone.
    float pickedDistance = 2147483648.0f;
    for (const gamelink::MapItem &item : items) {
        if (!shown.contains(item.kind))
            continue;
        const float dx = std::abs(click.x - View::toMap(item.x));
        const float dy = std::abs(click.y - View::toMap(item.y));
        const float distance = std::max(dx, dy);
        // A strict less-than keeps the earlier item on a tie. An item 0.01 across and 0.004 down
        // counts as 0.01 and is taken; a later one also at 0.01 is not.
        if (distance < std::min(pickedDistance, limit)) {
            picked = &item;
            pickedDistance = distance;
        }
    }
    if (!picked)
        return std::nullopt;
    return *picked;
}

} // namespace desktop
