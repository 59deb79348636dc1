#pragma once

#include <cstddef>
#include <vector>

namespace desktop {

// The overlay's arrows on its rim for what lies beyond the disc: those that point about the same
// way merge into one arrow that says how many it stands for, so that a city full of items far off
// is one arrow rather than a stack of them.
class RimArrows
{
public:
    // Items closer in angle than this, in degrees, share an arrow.
    static constexpr double mergeWithin = 16.0;

    struct Pointer
    {
        // Degrees clockwise from up, any range.
        double angle = 0.0;
        double distance = 0.0;
        // The route's next stop keeps an arrow of its own.
        bool next = false;
    };
    struct Arrow
    {
        // In [0, 360): the middle of the ones it stands for.
        double angle = 0.0;
        std::size_t count = 0;
        // Into the pointers: the nearest it stands for, whose kind it shows.
        std::size_t nearest = 0;
        bool next = false;
        friend bool operator==(const Arrow &, const Arrow &) = default;
    };

    // In order of angle from up, clockwise.
    static std::vector<Arrow> merge(const std::vector<Pointer> &pointers);
};

} // namespace desktop
