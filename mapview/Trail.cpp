#include "mapview/Trail.h"

#include "gamelink/GameLink.h"

#include <cmath>

namespace mapview {

bool Trail::record(const gamelink::PathPoint &p)
{
    if (!m_points.isEmpty()) {
        const gamelink::PathPoint &newest = m_points.front();
        const double d = std::abs(static_cast<double>(p.x) - newest.x) +
                         std::abs(static_cast<double>(p.y) - newest.y);
        // Written so that a NaN distance counts as not far enough.
        if (!(d > static_cast<double>(minStep)))
            return false;
    }
    m_points.prepend(p);
    if (m_points.size() > capacity)
        m_points.removeLast();
    return true;
}

bool Trail::update(gamelink::GameLink &link)
{
    return link.refresh() && recordPlayer(link);
}

bool Trail::recordPlayer(const gamelink::GameLink &link)
{
    return link.playerKnown() && record(link.playerPosition());
}

} // namespace mapview
