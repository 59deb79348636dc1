#include "gamelink/CityRule.h"

#include "gamelink/GameLayout.h"

#include <array>

namespace gamelink {

namespace L = layout;

namespace {

// gta-reversed GameLogic.cpp, SetPlayerWantedLevelForForbiddenTerritories: town1ShapeVertices
// (0x8A5EC8) and town2ShapeVertices (0x8A5E58), CVectors whose z is 0.
constexpr std::array<CityRule::Vertex, L::lasVenturasVertices> lasVenturasOutline{{
    {3000.0f, 535.0f},
    {1759.0f, 576.0f},
    {989.0f, 693.0f},
    {-128.0f, 490.0f},
    {-845.0f, 707.0f},
    {-1477.0f, 1677.0f},
    {-2154.0f, 2497.0f},
    {-2971.0f, 2180.0f},
    {-3000.0f, 3000.0f},
    {3000.0f, 3000.0f},
}};
constexpr std::array<CityRule::Vertex, L::sanFierroVertices> sanFierroOutline{{
    {28.0f, -3000.0f},
    {-30.0f, -1280.0f},
    {-148.0f, -911.0f},
    {-487.0f, -372.0f},
    {-1028.0f, -424.0f},
    {-1145.0f, 479.0f},
    {-1461.0f, 1488.0f},
    {-3000.0f, 1668.0f},
    {-3000.0f, -3000.0f},
}};

// CCollision::Test2DLineAgainst2DLine (gta-reversed Collision/Collision.cpp): each segment, as a
// start and a direction, has the other's ends on both sides of its line or on it.
bool segmentsMeet(double sx, double sy, double dx, double dy, double ax, double ay, double ex,
                  double ey)
{
    const double a = ax - sx;
    const double b = ay - sy;
    if (((a + ex) * dy - (b + ey) * dx) * (a * dy - b * dx) > 0.0)
        return false;
    const double c = sx - ax;
    const double d = sy - ay;
    return ((c + dx) * ey - (d + dy) * ex) * (c * ey - d * ex) <= 0.0;
}

} // namespace

std::span<const CityRule::Vertex> CityRule::lasVenturas()
{
    return lasVenturasOutline;
}

std::span<const CityRule::Vertex> CityRule::sanFierro()
{
    return sanFierroOutline;
}

bool CityRule::withinOutline(std::span<const Vertex> outline, float x, float y)
{
    // Every edge is tested, not only up to the first that meets the segment: the parity decides.
    int crossings = 0;
    for (std::size_t k = 0; k < outline.size(); ++k) {
        const Vertex &from = outline[k];
        const Vertex &to = outline[(k + 1) % outline.size()];
        crossings += segmentsMeet(x, y, L::outlineRayLength, 0.0, from.x, from.y,
                                  double{to.x} - from.x, double{to.y} - from.y);
    }
    return crossings % 2 == 1;
}

bool CityRule::forbidden(std::int32_t cities, float x, float y, float z)
{
    // High up is an interior's own space, which the game leaves alone.
    if (z > L::forbiddenBelow)
        return false;
    return (cities < L::lasVenturasOpenFrom && withinOutline(lasVenturas(), x, y)) ||
           (cities < L::sanFierroOpenFrom && withinOutline(sanFierro(), x, y));
}

} // namespace gamelink
