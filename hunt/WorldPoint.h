#pragma once

#include "gamelink/MapItem.h"
#include "gamelink/PathPoint.h"

namespace hunt {

// A place in world units, the game's own floats back from map units, so that whole distances
// come out whole. Distances between places are straight lines in three dimensions: an oyster on
// the sea bed is as far as its depth says.
struct WorldPoint
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    static WorldPoint of(const gamelink::MapItem &item);
    static WorldPoint of(const gamelink::PathPoint &point);

    double distanceTo(const WorldPoint &other) const;
    // To the nearest point of the segment from a to b.
    double distanceToSegment(const WorldPoint &a, const WorldPoint &b) const;
};

} // namespace hunt
