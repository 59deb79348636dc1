#include "session/Trail.h"

namespace session {

void Trail::clear()
{
    m_points.clear();
    m_startsPiece.clear();
    m_breakPending = false;
}

bool Trail::record(const gamelink::PathPoint &p)
{
    if (!takes(p)) {
        // Back out within a step of where he went: the line may go on from there.
        m_breakPending = false;
        return false;
    }
    m_points.push_front(p);
    m_startsPiece.push_front(m_breakPending);
    m_breakPending = false;
    if (m_points.size() > capacity) {
        m_points.pop_back();
        m_startsPiece.pop_back();
    }
    return true;
}

void Trail::breakLine()
{
    if (!m_points.empty())
        m_breakPending = true;
}

bool Trail::joinsOlder(std::size_t i) const
{
    return i + 1 < m_points.size() && !m_startsPiece[i];
}

} // namespace session
