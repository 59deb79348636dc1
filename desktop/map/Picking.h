#pragma once

#include "gamelink/KindSet.h"
#include "gamelink/MapItem.h"

#include <QPoint>
#include <optional>
#include <vector>

namespace desktop {

class MapState;

// Which item a double-click names: the nearest visible item by the larger of the x and y
// distances, below a limit in map units; ties go to the earlier item.
class Picking
{
public:
    static constexpr float limit = 0.015f;

    struct MapPoint
    {
        float x = 0.0f;
        float y = 0.0f;
    };

    static MapPoint clickToMap(const MapState &state, QPoint pos);
    // A copy, so that it outlives the next refresh of the list.
    static std::optional<gamelink::MapItem> pick(const std::vector<gamelink::MapItem> &items,
                                                 gamelink::KindSet shown, MapPoint click);
};

} // namespace desktop
