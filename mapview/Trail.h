#pragma once

#include "gamelink/PathPoint.h"
#include "gamelink/TrailRule.h"

#include <QList>

namespace gamelink {
class GameLink;
}

namespace mapview {

// Where the player has been, newest point first, kept by gamelink::TrailRule. The line runs
// from point to point except where the player went where no line can follow (an interior, a
// cutscene that moved him): there it breaks, and the first point after the break starts a new
// piece of line.
class Trail
{
public:
    static constexpr qsizetype capacity = qsizetype(gamelink::TrailRule::capacity);
    static constexpr float minStep = gamelink::TrailRule::minStep;
    static constexpr int intervalMs = gamelink::TrailRule::intervalMs;

    const QList<gamelink::PathPoint> &points() const { return m_points; }
    bool isEmpty() const { return m_points.isEmpty(); }
    void clear();

    // True when the point was taken.
    bool record(const gamelink::PathPoint &p);
    // One tick: refreshes the link and records the player; a game not found changes nothing.
    bool update(gamelink::GameLink &link);
    // Records the player of the link's last refresh, once he was read in this game session:
    // until then his item holds no place of his. Indoors, paused, in the menu or in a cutscene
    // no point is taken; after an interior or a cutscene the line breaks.
    bool recordPlayer(const gamelink::GameLink &link);

    // The next point taken will not be joined to the newest one: the player is, or was, where
    // the line cannot follow, and nothing was taken since.
    void breakLine();
    bool breakPending() const { return m_breakPending; }
    // Whether the line runs from point i (newest first) to the older point i + 1.
    bool joinsOlder(qsizetype i) const;

private:
    QList<gamelink::PathPoint> m_points;
    // Beside m_points: true where a point starts a new piece, with no line to the older one.
    QList<bool> m_startsPiece;
    bool m_breakPending = false;
};

} // namespace mapview
