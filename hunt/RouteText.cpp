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

std::string RouteText::title(const Route &route)
{
    const auto next = route.next();
    if (!next)
        return nothingLeft;
    return "route: " + std::to_string(route.stops().size()) + " to find, " +
           distance(route.length()) + "; next " + gamelink::ItemText::title(next->item) + ", " +
           distance(route.nextDistance()) + " away";
}

} // namespace hunt
