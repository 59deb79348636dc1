#pragma once

#include <array>

// Our own rough outline of the world in world units (+x east, +y north): the map image draws it
// and the demo game places its items by it, so both agree on where the cities and the water are.
namespace scenario::world {

struct Ellipse
{
    float x, y, rx, ry;

    constexpr bool contains(float px, float py) const
    {
        const float dx = (px - x) / rx;
        const float dy = (py - y) / ry;
        return dx * dx + dy * dy <= 1.0f;
    }
};

inline constexpr Ellipse losSantos{1650, -1650, 1050, 750};
inline constexpr Ellipse sanFierro{-2150, 250, 700, 950};
inline constexpr Ellipse lasVenturas{2050, 1750, 800, 900};
inline constexpr std::array<Ellipse, 3> cities{losSantos, sanFierro, lasVenturas};

// The bay between the west city and the north-west county, cut out of the land.
inline constexpr std::array<std::array<float, 2>, 16> bay{{{-3000, 1420},
                                                           {-2700, 1440},
                                                           {-2450, 1370},
                                                           {-2150, 1330},
                                                           {-1850, 1160},
                                                           {-1640, 900},
                                                           {-1560, 560},
                                                           {-1420, 380},
                                                           {-1180, 430},
                                                           {-1020, 700},
                                                           {-1060, 1040},
                                                           {-1280, 1360},
                                                           {-1650, 1520},
                                                           {-2150, 1560},
                                                           {-2600, 1640},
                                                           {-3000, 1660}}};

} // namespace scenario::world
