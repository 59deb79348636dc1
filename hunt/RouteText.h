#pragma once

#include "hunt/Route.h"

#include <string>

namespace hunt {

// The route's line of text, the same on the desktop's title and under the web map's controls:
// "route: 47 to find, 23.4 km; next tag #12 at (1500/-600/12), 240 m away", and when the route
// leaves locked ones out "...; 3 more in cities not open yet" after it.
class RouteText
{
public:
    static std::string title(const Route &route);
    // What follows the title when count collectibles of the kinds shown are locked; empty at 0.
    static std::string lockedSuffix(int count);
    // World units as a distance: whole metres below 1000, truncated as N's are; from 1000 on,
    // km with one decimal, truncated too, so that a distance never reads more than it is.
    static std::string distance(double worldUnits);

    static constexpr const char *nothingLeft = "nothing left to find.";
};

} // namespace hunt
