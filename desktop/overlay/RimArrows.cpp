#include "desktop/overlay/RimArrows.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace desktop {

namespace {

double normalised(double degrees)
{
    const double a = std::fmod(degrees, 360.0);
    return a < 0 ? a + 360.0 : a;
}

// How far b lies clockwise from a, in [0, 360).
double clockwise(double a, double b)
{
    return normalised(b - a);
}

} // namespace

std::vector<RimArrows::Arrow> RimArrows::merge(const std::vector<Pointer> &pointers)
{
    std::vector<Arrow> arrows;
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < pointers.size(); ++i) {
        if (pointers[i].next)
            arrows.push_back({normalised(pointers[i].angle), 1, i, true});
        else
            order.push_back(i);
    }
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return normalised(pointers[a].angle) < normalised(pointers[b].angle);
    });
    if (!order.empty()) {
        // Groups start after the widest gap, so that none spans it and none is cut at north.
        std::size_t start = 0;
        double widest = -1.0;
        for (std::size_t k = 0; k < order.size(); ++k) {
            const double gap =
                clockwise(pointers[order[(k + order.size() - 1) % order.size()]].angle,
                          pointers[order[k]].angle);
            const double span = order.size() == 1 ? 360.0 : gap;
            if (span > widest) {
                widest = span;
                start = k;
            }
        }
        std::rotate(order.begin(), order.begin() + std::ptrdiff_t(start), order.end());
        std::size_t first = 0;
        while (first < order.size()) {
            // A group reaches no further than mergeWithin from its first: a chain of items each
            // close to the next does not make one arrow round the whole rim.
            const double from = pointers[order[first]].angle;
            std::size_t end = first + 1;
            while (end < order.size() && clockwise(from, pointers[order[end]].angle) < mergeWithin)
                ++end;
            Arrow arrow;
            arrow.count = end - first;
            arrow.nearest = order[first];
            double sum = 0.0;
            for (std::size_t k = first; k < end; ++k) {
                const std::size_t i = order[k];
                sum += clockwise(from, pointers[i].angle);
                if (pointers[i].distance < pointers[arrow.nearest].distance)
                    arrow.nearest = i;
            }
            arrow.angle = normalised(from + sum / double(arrow.count));
            arrows.push_back(arrow);
            first = end;
        }
    }
    std::stable_sort(arrows.begin(), arrows.end(),
                     [](const Arrow &a, const Arrow &b) { return a.angle < b.angle; });
    return arrows;
}

} // namespace desktop
