#pragma once

#include "gamelink/PathPoint.h"

#include <cmath>
#include <cstddef>

namespace gamelink {

// How the player's trail is kept, alike on the desktop map and the web map: one look per tick;
// a point enters when the player has moved more than minStep (|dx| + |dy|, world units) from the
// newest point, and the oldest leaves beyond capacity.
struct TrailRule
{
    static constexpr std::size_t capacity = 512;
    static constexpr float minStep = 12.0f;
    static constexpr int intervalMs = 500;

    static bool farEnough(const PathPoint &newest, const PathPoint &p)
    {
        const double d = std::abs(static_cast<double>(p.x) - newest.x) +
                         std::abs(static_cast<double>(p.y) - newest.y);
        // Written so that a NaN distance counts as not far enough.
        return d > static_cast<double>(minStep);
    }
};

} // namespace gamelink
