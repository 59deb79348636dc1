#pragma once

#include "gamelink/PathPoint.h"
#include "gamelink/TrailRule.h"

#include <cstddef>
#include <deque>

namespace session {

// Where the player has been, newest point first, kept by gamelink::TrailRule. The line runs
// from point to point except where the player went where no line can follow (an interior, a
// cutscene that moved him): there it breaks, and the first point after the break starts a new
// piece of line.
class Trail
{
public:
    static constexpr std::size_t capacity = gamelink::TrailRule::capacity;

    const std::deque<gamelink::PathPoint> &points() const { return m_points; }
    std::size_t size() const { return m_points.size(); }
    bool isEmpty() const { return m_points.empty(); }
    void clear();

    // Whether record would take the point: far enough from the newest one, or the first.
    bool takes(const gamelink::PathPoint &p) const
    {
        return m_points.empty() || gamelink::TrailRule::farEnough(m_points.front(), p);
    }
    // True when the point was taken; the oldest leaves beyond capacity.
    bool record(const gamelink::PathPoint &p);

    // The next point taken will not be joined to the newest one: the player is, or was, where
    // the line cannot follow, and nothing was taken since.
    void breakLine();
    bool breakPending() const { return m_breakPending; }
    // Whether the line runs from point i (newest first) to the older point i + 1.
    bool joinsOlder(std::size_t i) const;

    friend bool operator==(const Trail &, const Trail &) = default;

private:
    std::deque<gamelink::PathPoint> m_points;
    // Beside m_points: true where a point starts a new piece, with no line to the older one.
    std::deque<bool> m_startsPiece;
    bool m_breakPending = false;
};

} // namespace session
