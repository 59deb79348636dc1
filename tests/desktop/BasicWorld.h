#pragma once

// Where the items of the stand-in's basic scenario lie, as a user sees them on the map.
namespace basicworld {

struct WorldItem
{
    int kind;
    float x, y; // world units
};

// What the basic scenario lists, and records it holds but does not list.
inline constexpr WorldItem listed[] = {
    {0, 1500, -1000}, {2, 1000, 1000},  {2, 500, -1500},  {3, -2000, 500}, {3, 1500, 2000},
    {1, 100, 200},    {1, 2000, -2500}, {5, -2000, 1000}, {5, 2500, 2500},
};
inline constexpr WorldItem unlisted[] = {{2, -1000, -1000}, {1, -1200, 800}, {5, 500, 500}};

} // namespace basicworld
