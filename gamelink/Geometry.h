#pragma once

#include "gamelink/MapItem.h"
#include "gamelink/PathPoint.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace gamelink {

// A place in world units as doubles, so that sums of many legs do not drift. Distances between
// places are straight lines in three dimensions: an oyster on the sea bed is as far as its depth
// says.
struct WorldPoint
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    static WorldPoint of(const MapItem &item) { return {item.x, item.y, item.z}; }
    static WorldPoint of(const PathPoint &point) { return {point.x, point.y, point.z}; }

    double distanceTo(const WorldPoint &other) const
    {
        return std::sqrt((x - other.x) * (x - other.x) + (y - other.y) * (y - other.y) +
                         (z - other.z) * (z - other.z));
    }
    // To the nearest point of the segment from a to b.
    double distanceToSegment(const WorldPoint &a, const WorldPoint &b) const
    {
        const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
        const double squared = dx * dx + dy * dy + dz * dz;
        double t = 0.0;
        if (squared > 0.0)
            t = std::clamp(((x - a.x) * dx + (y - a.y) * dy + (z - a.z) * dz) / squared, 0.0, 1.0);
        return distanceTo({a.x + t * dx, a.y + t * dy, a.z + t * dz});
    }
};

// Compass bearings: degrees, 0 north (+y), 90 east (+x), clockwise, in [0, 360). The map, the
// overlay, the cue and the game's vectors all turn by them.
struct Geometry
{
    static constexpr double radiansPerDegree = std::numbers::pi / 180.0;

    // The bearing of a flat vector; none for one that is no number or has no length.
    static std::optional<double> bearing(double dx, double dy)
    {
        if (!std::isfinite(dx) || !std::isfinite(dy) || (dx == 0.0 && dy == 0.0))
            return std::nullopt;
        const double degrees = std::atan2(dx, dy) / radiansPerDegree;
        if (degrees < 0.0)
            return degrees + 360.0 >= 360.0 ? 0.0 : degrees + 360.0;
        return degrees;
    }
    // The bearing of a vector in space; none as well when it is (nearly) vertical and so names
    // no direction on the ground.
    static std::optional<double> bearing(double dx, double dy, double dz)
    {
        const double flat = std::hypot(dx, dy);
        const double length = std::hypot(flat, dz);
        if (!std::isfinite(length) || length == 0.0 || flat < 1e-3 * length)
            return std::nullopt;
        return bearing(dx, dy);
    }
    // From one place to another on the ground.
    static std::optional<double> bearing(const WorldPoint &from, const WorldPoint &to)
    {
        return bearing(to.x - from.x, to.y - from.y);
    }
    // The unit vector (east, north) of a bearing.
    static double east(double bearing) { return std::sin(bearing * radiansPerDegree); }
    static double north(double bearing) { return std::cos(bearing * radiansPerDegree); }
};

} // namespace gamelink
