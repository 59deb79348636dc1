#pragma once

#include "gamelink/PathPoint.h"

#include <QList>

namespace gamelink {
class GameLink;
}

namespace mapview {

// Where the player has been, newest point first. A point enters when the player has moved more
// than minStep (|dx| + |dy|, map units) from the newest point; the oldest leaves beyond capacity.
class Trail
{
public:
    static constexpr qsizetype capacity = 512;
    static constexpr float minStep = 0.002f;
    static constexpr int intervalMs = 500;

    const QList<gamelink::PathPoint> &points() const { return m_points; }
    bool isEmpty() const { return m_points.isEmpty(); }
    void clear() { m_points = {}; }

    // True when the point was taken.
    bool record(const gamelink::PathPoint &p);
    // One tick: refreshes the link and records the player; a game not found changes nothing.
    bool update(gamelink::GameLink &link);
    // Records the player of the link's last refresh, once he was read in this game session:
    // until then his item holds no place of his.
    bool recordPlayer(const gamelink::GameLink &link);

private:
    QList<gamelink::PathPoint> m_points;
};

} // namespace mapview
