#pragma once

#include <QColor>
#include <cstddef>

namespace mapview {

// The colours and sizes the map, the overlay and their icons share, so that the faces look alike
// and a change reaches all of them.
struct Style
{
    // The route's line; the page draws it in the same colour.
    static QColor route() { return QColor(255, 64, 176); }
    // How much of the route's colour the rest of the hunt keeps, beyond the strong legs.
    static constexpr double fadedRoute = 0.45;
    // The legs ahead of CJ drawn strong, on the map and on the overlay.
    static constexpr std::size_t strongLegs = 5;
    // Around the map and under it while it is decoded: its grid lines' calm neutral.
    static QColor ground() { return QColor(0x4c, 0x55, 0x60); }
    // CJ's trail.
    static QColor trail() { return Qt::white; }
    // Half an icon's edge on the map, in map units at the whole-map scale.
    static constexpr float iconHalf = 0.015f;
};

} // namespace mapview
