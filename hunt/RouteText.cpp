/*
 * Builds the route's status line from the next stop, the number of stops, the lengths and the
 * locked count, with distances truncated so that they never read more than they are.
 */
#include "hunt/RouteText.h"

#include "gamelink/ItemText.h"

#include <cmath>
#include <cstdio>

namespace hunt {

std::string RouteText::distance(double worldUnits)
{
    char text[64];
    if (worldUnits < 1000.0)
        std::snprintf(text, sizeof text, "%.0f m", std::trunc(worldUnits));
    else
        std::snprintf(text, sizeof text, "%.1f km", std::trunc(worldUnits / 100.0) / 10.0);
    return text;
}

std::string RouteText::lockedSuffix(int count)
{
    if (count <= 0)
        return {};
    // A count of 3 gives "; 3 more in cities not open yet".
    return "; " + std::to_string(count) + " more in cities not open yet";
}

std::string RouteText::title(const Route &route)
{
    const auto next = route.next();
    if (!next) {
        if (route.lockedLeft() <= 0)
            return nothingLeft;
        // The sentence goes on: its full stop moves to the end.
        std::string title = nothingLeft;
        // Drops the final "." so the result reads "nothing left to find; 3 more in cities not open
        // yet."
        title.pop_back();
        return title + lockedSuffix(route.lockedLeft()) + ".";
    }
    return "route: " + std::to_string(route.stops().size()) + " to find, " +
           distance(route.length()) + "; next " + gamelink::ItemText::title(next->item) + ", " +
           distance(route.nextDistance()) + " away" + lockedSuffix(route.lockedLeft());
}

} // namespace hunt
