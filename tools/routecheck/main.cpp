// Solves a TSPLIB EUC_2D file as a closed tour with the route's solver and prints its length:
//   velmap-routecheck FILE.tsp [BUDGET_MS [SEED]]
#include "hunt/TourSolver.h"
#include "tools/routecheck/TsplibInstance.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: %s FILE.tsp [BUDGET_MS [SEED]]\n", argv[0]);
        return 2;
    }
    std::string error;
    const auto instance = TsplibInstance::load(argv[1], error);
    if (!instance) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    hunt::TourSolver::Limits limits;
    // Processor time: the figure stays that of one core however busy the machine is.
    limits.clock = [] {
        return std::chrono::nanoseconds(std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::duration<double>(double(std::clock()) / CLOCKS_PER_SEC)));
    };
    if (argc >= 3)
        limits.budget = std::chrono::milliseconds(std::atol(argv[2]));
    if (argc == 4)
        limits.seed = std::uint32_t(std::strtoul(argv[3], nullptr, 10));
    const hunt::CostMatrix costs = instance->costs();
    const auto start = limits.clock();
    hunt::TourSolver::Stats stats;
    const auto tour = hunt::TourSolver::closedTour(costs, limits, &stats);
    const std::chrono::duration<double, std::milli> spent = limits.clock() - start;
    std::printf("%s: %.0f (%zu points, %.1f ms, %d kicks)\n", instance->name().c_str(),
                costs.closedLength(tour), instance->points().size(), spent.count(), stats.kicks);
    return 0;
}
