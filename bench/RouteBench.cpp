// The route's solver on TSPLIB instances, solved as closed tours with TSPLIB's EUC_2D rounding,
// against their published optimal lengths; then the demo world's list planned as the desktop map
// plans it. Times are processor time of this one thread, so that a busy machine does not lend
// the solver less than the figures claim.
//
//   route_bench [DATA_DIR]

#include "gamelink/GameLink.h"
#include "gamelink/MemoryImage.h"
#include "hunt/Route.h"
#include "hunt/TourSolver.h"
#include "tools/routecheck/TsplibInstance.h"
#include "tools/standin/DemoWorld.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

namespace {

std::chrono::nanoseconds processorTime()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

double milliseconds(std::chrono::nanoseconds d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Instance
{
    const char *name;
    double optimum;
};

constexpr Instance instances[] = {{"eil51", 426},  {"berlin52", 7542}, {"st70", 675},
                                  {"eil76", 538},  {"kroA100", 21282}, {"ch130", 6110},
                                  {"ch150", 6528}, {"a280", 2579},     {"lin318", 42029}};

} // namespace

int main(int argc, char **argv)
{
    const std::string data = argc > 1 ? argv[1] : VELMAP_BENCH_DATA;
    hunt::TourSolver::Limits limits;
    limits.budget = std::chrono::milliseconds(50);
    limits.clock = processorTime;

    std::printf("%-10s %6s %8s %8s %8s %9s %7s\n", "instance", "points", "length", "optimum",
                "excess", "time", "kicks");
    double sum = 0.0, worst = 0.0;
    for (const Instance &instance : instances) {
        std::string error;
        const auto file = TsplibInstance::load(data + "/" + instance.name + ".tsp", error);
        if (!file) {
            std::fprintf(stderr, "%s: %s\n", instance.name, error.c_str());
            return 1;
        }
        const hunt::CostMatrix costs = file->costs();
        hunt::TourSolver::Stats stats;
        const auto start = processorTime();
        const std::vector<int> tour = hunt::TourSolver::closedTour(costs, limits, &stats);
        const auto spent = processorTime() - start;
        const double length = costs.closedLength(tour);
        const double excess = (length - instance.optimum) / instance.optimum * 100.0;
        sum += excess;
        worst = std::max(worst, excess);
        std::printf("%-10s %6zu %8.0f %8.0f %7.2f%% %6.1f ms %7d\n", instance.name,
                    file->points().size(), length, instance.optimum, excess, milliseconds(spent),
                    stats.kicks);
    }
    std::printf("excess over the optimum: %.2f %% on average, %.2f %% at worst\n",
                sum / double(std::size(instances)), worst);

    // The demo world as the stand-in lists it, all kinds shown, from where its player starts.
    DemoWorld demo;
    auto image = std::make_unique<gamelink::MemoryImage>();
    demo.scenario().writeTo(*image);
    gamelink::GameLink link(std::move(image));
    const std::vector<gamelink::MapItem> &items = link.items();

    hunt::Route::Options options;
    options.background = false;
    options.budget = {};
    hunt::Route first(options);
    auto start = processorTime();
    first.update(items, 0x13f);
    const auto firstSpent = processorTime() - start;

    hunt::Route whole(hunt::Route::Options{false, std::chrono::milliseconds(1000)});
    start = processorTime();
    whole.update(items, 0x13f);
    const auto wholeSpent = processorTime() - start;
    const double wholeLength = whole.length();

    // What the desktop does when one is collected: the next stop goes, the rest is mended.
    std::vector<gamelink::MapItem> after = items;
    const auto next = whole.next();
    std::erase_if(after, [&](const gamelink::MapItem &i) {
        return i.kind == next->item.kind && i.number == next->item.number;
    });
    after.front().x = next->item.x;
    after.front().y = next->item.y;
    after.front().z = next->item.z;
    start = processorTime();
    whole.update(after, 0x13f);
    const auto mendSpent = processorTime() - start;

    std::printf("demo world: %zu items, %zu stops\n", items.size(), first.stops().size());
    std::printf("  first descent (shown at once): %8.1f m in %6.1f ms\n", first.length(),
                milliseconds(firstSpent));
    std::printf("  whole plan (planner's thread):  %8.1f m in %6.1f ms\n", wholeLength,
                milliseconds(wholeSpent));
    std::printf("  one collect mended:             %8zu stops in %6.2f ms\n", whole.stops().size(),
                milliseconds(mendSpent));
    return 0;
}
