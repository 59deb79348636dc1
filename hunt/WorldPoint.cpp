/*
 * Turns map items and path points into places in world units and measures straight
 * three-dimensional distances from a place to another place or to the nearest spot on a segment.
 */
#include "hunt/WorldPoint.h"

#include "gamelink/GameLayout.h"

#include <algorithm>
#include <cmath>

namespace hunt {

namespace {

double world(float mapUnits)
{
    // The product is taken in double and then rounded to float, so a coordinate carries the game's
    // own float value rather than a more precise one.
    return static_cast<float>(static_cast<double>(mapUnits) * gamelink::layout::worldPerMap);
}

} // namespace

WorldPoint WorldPoint::of(const gamelink::MapItem &item)
{
    return {world(item.x), world(item.y), world(item.z)};
}

WorldPoint WorldPoint::of(const gamelink::PathPoint &point)
{
    return {world(point.x), world(point.y), world(point.z)};
}

double WorldPoint::distanceTo(const WorldPoint &other) const
{
    return std::sqrt((x - other.x) * (x - other.x) + (y - other.y) * (y - other.y) +
                     (z - other.z) * (z - other.z));
}

double WorldPoint::distanceToSegment(const WorldPoint &a, const WorldPoint &b) const
{
    const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    const double squared = dx * dx + dy * dy + dz * dz;
    double t = 0.0;
    // t is where the point projects onto the line through a and b, clamped to the segment. With
    // a=(0,0,0), b=(10,0,0) and the point (15,3,0), t=1.5 becomes 1, giving about 5.83. When a
    // equals b, t stays 0 and the distance is to a.
    if (squared > 0.0)
        t = std::clamp(((x - a.x) * dx + (y - a.y) * dy + (z - a.z) * dz) / squared, 0.0, 1.0);
    return distanceTo({a.x + t * dx, a.y + t * dy, a.z + t * dz});
}

} // namespace hunt
