#pragma once

#include "gamelink/PathPoint.h"
#include "gamelink/TrailRule.h"

#include <QList>

namespace gamelink {
class GameLink;
}

namespace mapview {

// Where the player has been, newest point first, kept by gamelink::TrailRule.
class Trail
{
public:
    static constexpr qsizetype capacity = qsizetype(gamelink::TrailRule::capacity);
    static constexpr float minStep = gamelink::TrailRule::minStep;
    static constexpr int intervalMs = gamelink::TrailRule::intervalMs;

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
