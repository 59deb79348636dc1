#pragma once

namespace gamelink {

// A position alone, in world units.
struct PathPoint
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    friend bool operator==(const PathPoint &, const PathPoint &) = default;
};

} // namespace gamelink
