#pragma once

#include "hunt/CostMatrix.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <vector>

namespace hunt {

// A travelling-salesman heuristic over a cost matrix: 2-opt and Or-opt over neighbour lists
// from a nearest-neighbour start, then Lin-Kernighan moves of up to six flips between random
// segment swaps (double bridges), for as long as the limits allow.
//
// Orders are lists of point indices. An open path starts at point 0 and ends wherever is
// shortest: it is solved as a closed tour through one more point that costs nothing to reach
// from point 0 and a great deal from any other.
class TourSolver
{
public:
    struct Limits
    {
        // The kicks stop when this time is spent...
        std::chrono::microseconds budget{50000};
        // ...or when this many kicks in a row found nothing shorter; 0: a number grown with the
        // point count, so that small cases end long before their budget.
        int stallKicks = 0;
        std::uint32_t seed = 1;
        // Read between kicks: a plan that is no longer wanted ends early.
        const std::atomic<bool> *cancel = nullptr;
        // What the budget is measured on; the wall clock unless a caller (a benchmark on a busy
        // machine) counts its own processor time.
        std::chrono::nanoseconds (*clock)() = nullptr;
    };

    struct Stats
    {
        int kicks = 0;
        int improvements = 0;
    };

    // Every point once, starting with point 0.
    static std::vector<int> closedTour(const CostMatrix &cost, const Limits &limits,
                                       Stats *stats = nullptr);
    // Every point once, starting with point 0; start, when given, is the order to begin from.
    static std::vector<int> openPath(const CostMatrix &cost, const Limits &limits,
                                     const std::vector<int> &start = {}, Stats *stats = nullptr);
    // The given path (point 0 first, every point once) with local moves only, begun at the
    // points named: what is not near them keeps its place. No kicks, so never longer.
    static std::vector<int> improvePath(const CostMatrix &cost, const std::vector<int> &order,
                                        const std::vector<int> &around);
    // The given path (point 0 first, every point once) after point 0 has moved away from it:
    // point 0 joined to the rest where that costs least. It enters at an end or at one of the
    // stops nearest to it, follows the old order either way for a while, and takes what is
    // left on either side after that, in either order and direction. The cheapest few such
    // joins get local moves from every point and the shortest is kept, then kicks within the
    // limits (a short budget: the caller waits). The moves may turn round any stretch.
    static std::vector<int> rejoinPath(const CostMatrix &cost, const std::vector<int> &order,
                                       const Limits &limits);
};

} // namespace hunt
