// The route's solver on TSPLIB instances, solved as closed tours with TSPLIB's EUC_2D rounding,
// against their published optimal lengths; then the demo world's list planned as the desktop map
// plans it, and CJ straying from it fifty times in a row: each stray rejoined, beside the old way
// that planned anew (its planner's thread waited for and counted). Times are processor time of
// this one thread, or of the process where the planner's thread works too, so that a busy
// machine does not lend the solver less than the figures claim.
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
#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>

namespace {

std::chrono::nanoseconds clockTime(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

std::chrono::nanoseconds processorTime()
{
    return clockTime(CLOCK_THREAD_CPUTIME_ID);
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

void placeAt(gamelink::MapItem &player, const gamelink::WorldPoint &at)
{
    player.x = float(at.x);
    player.y = float(at.y);
    player.z = float(at.z);
}

struct Strays
{
    double meanMs = 0.0; // on the caller's thread, per stray
    double worstMs = 0.0;
    double processMs = 0.0; // the whole process, the planner's thread with it, per stray
    double length = 0.0;    // after the last one
    int plans = 0;
};

// Fifty strays in a row from the same seed: CJ somewhere more than replanDistance off his leg,
// beside its middle or anywhere on the map, every other time.
Strays straysFrom(const std::vector<gamelink::MapItem> &list, hunt::Route::Options options,
                  std::vector<gamelink::MapItem> *last = nullptr)
{
    std::vector<gamelink::MapItem> items = list;
    hunt::Route route(options);
    route.update(items, gamelink::KindSet::all());
    route.waitForPlanner();
    route.update(items, gamelink::KindSet::all());
    std::mt19937 random(23);
    std::uniform_real_distribution<double> across(-2800.0, 2800.0);
    std::uniform_real_distribution<double> aside(250.0, 600.0);
    Strays result;
    double total = 0.0, process = 0.0;
    constexpr int count = 50;
    for (int stray = 0; stray < count; ++stray) {
        const gamelink::WorldPoint leg = route.start();
        const gamelink::WorldPoint to = route.next()->at;
        gamelink::WorldPoint at;
        if (stray % 2) {
            do
                at = {across(random), across(random), 20.0};
            while (at.distanceToSegment(leg, to) <= hunt::Route::replanDistance * 1.01);
        } else {
            const double dx = to.x - leg.x, dy = to.y - leg.y;
            const double length = std::max(std::hypot(dx, dy), 1.0);
            const double d = aside(random);
            at = {(leg.x + to.x) / 2 - dy / length * d, (leg.y + to.y) / 2 + dx / length * d, 20.0};
        }
        placeAt(items.front(), at);
        const auto processStart = clockTime(CLOCK_PROCESS_CPUTIME_ID);
        const auto start = processorTime();
        route.update(items, gamelink::KindSet::all());
        const double spent = milliseconds(processorTime() - start);
        route.waitForPlanner();
        route.update(items, gamelink::KindSet::all());
        process += milliseconds(clockTime(CLOCK_PROCESS_CPUTIME_ID) - processStart);
        total += spent;
        result.worstMs = std::max(result.worstMs, spent);
    }
    result.meanMs = total / count;
    result.processMs = process / count;
    result.length = route.length();
    result.plans = route.fullPlans();
    if (last)
        *last = items;
    return result;
}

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
    first.update(items, gamelink::KindSet::all());
    const auto firstSpent = processorTime() - start;

    hunt::Route whole(hunt::Route::Options{false, std::chrono::milliseconds(1000)});
    start = processorTime();
    whole.update(items, gamelink::KindSet::all());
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
    whole.update(after, gamelink::KindSet::all());
    const auto mendSpent = processorTime() - start;

    std::printf("demo world: %zu items, %zu stops\n", items.size(), first.stops().size());
    std::printf("  first descent (shown at once): %8.1f m in %6.1f ms\n", first.length(),
                milliseconds(firstSpent));
    std::printf("  whole plan (planner's thread):  %8.1f m in %6.1f ms\n", wholeLength,
                milliseconds(wholeSpent));
    std::printf("  one collect mended:             %8zu stops in %6.2f ms\n", whole.stops().size(),
                milliseconds(mendSpent));

    // Fifty strays, rejoined and, the old way, each planned anew with the planner's second.
    hunt::Route::Options rejoining;
    std::vector<gamelink::MapItem> last;
    const Strays mended = straysFrom(items, rejoining, &last);
    hunt::Route::Options replanning;
    replanning.replanStrays = true;
    const Strays replanned = straysFrom(items, replanning);
    hunt::Route fresh(hunt::Route::Options{false, std::chrono::milliseconds(1000)});
    fresh.update(last, gamelink::KindSet::all());
    std::printf("50 strays in a row (%zu stops):   %10s %10s %10s %10s %6s\n", first.stops().size(),
                "per stray", "worst", "process", "length", "plans");
    auto row = [&](const char *name, const Strays &s) {
        std::printf("  %-31s %7.2f ms %7.2f ms %7.1f ms %8.0f m %6d  %+.2f %%\n", name, s.meanMs,
                    s.worstMs, s.processMs, s.length, s.plans,
                    (s.length / fresh.length() - 1.0) * 100.0);
    };
    row("rejoined", mended);
    row("planned anew (before)", replanned);
    std::printf("  a whole plan from the last place: %8.0f m; the last column is above it\n",
                fresh.length());
    return 0;
}
