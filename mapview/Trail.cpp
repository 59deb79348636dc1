#include "mapview/Trail.h"

#include "gamelink/GameLink.h"

namespace mapview {

bool Trail::record(const gamelink::PathPoint &p)
{
    if (!m_points.isEmpty() && !gamelink::TrailRule::farEnough(m_points.front(), p))
        return false;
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
