#pragma once

#include <cstdint>
#include <span>

namespace gamelink {

// The game's rule for the cities the story has not opened yet: with STAT_CITY_UNLOCKED at most 1
// a point inside the Las Venturas outline is forbidden (the game gives four wanted stars there),
// at most 0 one inside the San Fierro outline too.
class CityRule
{
public:
    struct Vertex
    {
        float x; // world units
        float y;
    };

    // The outlines as the executable holds them at their addresses in GameLayout.h.
    static std::span<const Vertex> lasVenturas();
    static std::span<const Vertex> sanFierro();

    // The game's own test (CGameLogic::IsPointWithinLineArea as the 1.0 executables run it):
    // the edges, vertex k to k + 1 and the last back to the first, that the segment from the
    // point to far east crosses or touches are counted, and an odd count is inside. Near a
    // vertex this may differ from the geometric answer; it is the game's answer.
    static bool withinOutline(std::span<const Vertex> outline, float x, float y);

    // Whether the game forbids this place, world units, while the stat holds cities.
    static bool forbidden(std::int32_t cities, float x, float y, float z);
};

} // namespace gamelink
