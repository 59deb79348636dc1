#include "mapview/Trail.h"

#include "gamelink/GameLink.h"

namespace mapview {

void Trail::clear()
{
    m_points = {};
    m_startsPiece = {};
    m_breakPending = false;
}

bool Trail::record(const gamelink::PathPoint &p)
{
    if (!m_points.isEmpty() && !gamelink::TrailRule::farEnough(m_points.front(), p)) {
        // Back out within a step of where he went: the line may go on from there.
        m_breakPending = false;
        return false;
    }
    m_points.prepend(p);
    m_startsPiece.prepend(m_breakPending);
    m_breakPending = false;
    if (m_points.size() > capacity) {
        m_points.removeLast();
        m_startsPiece.removeLast();
    }
    return true;
}

bool Trail::update(gamelink::GameLink &link)
{
    return link.refresh() && recordPlayer(link);
}

bool Trail::recordPlayer(const gamelink::GameLink &link)
{
    if (!link.playerKnown())
        return false;
    const gamelink::GameSituation &situation = link.situation();
    // The link keeps him where he went in or where the scene began; where he comes out is
    // anywhere.
    if (situation.inside() || situation.inCutscene()) {
        breakLine();
        return false;
    }
    // Paused he does not move, and the line goes on after the pause.
    if (situation.halted())
        return false;
    return record(link.playerPosition());
}

void Trail::breakLine()
{
    if (!m_points.isEmpty())
        m_breakPending = true;
}

bool Trail::joinsOlder(qsizetype i) const
{
    return i >= 0 && i + 1 < m_points.size() && !m_startsPiece[i];
}

} // namespace mapview
