// What one refresh costs: through the Linux provider against the stand-in game (a real second
// process) with the reads gathered in batches, the same with every record read on its own, and
// a memory image in this process as the floor. Built for Windows, the same refresh through the
// Windows provider beside the Windows stand-in, neighbouring ranges merged into one read and,
// for comparison, every range read on its own.

#ifdef _WIN32

// Debian's benchmark library is Linux-only: on Windows a plain loop measures and prints.
#include "gamelink/GameLink.h"
#include "tests/winlink/CountingMemory.h"
#include "tests/winlink/StandIn.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace {

// The link's batches handed on range by range, as the provider did before it merged them.
class RangeByRange : public gamelink::ProcessMemory
{
public:
    explicit RangeByRange(CountingMemory &inner) : m_inner(inner) {}
    gamelink::AttachResult attach(std::u16string_view title) override
    {
        return m_inner.attach(title);
    }
    bool read(std::uint32_t address, void *buffer, std::size_t size) override
    {
        return m_inner.read(address, buffer, size);
    }
    bool write(std::uint32_t address, const void *buffer, std::size_t size) override
    {
        return m_inner.write(address, buffer, size);
    }
    void close() override { m_inner.close(); }
    std::optional<std::uint32_t> moduleBase() override { return m_inner.moduleBase(); }

private:
    CountingMemory &m_inner;
};

// Refreshes for about a second after one to warm up; prints the time and the counts per refresh.
bool measure(const char *name, const std::string &scenario, bool merged)
{
    // Owned by the link, or, under the range-by-range wrapper, declared first so that it
    // outlives the link.
    auto counting = std::make_unique<CountingMemory>();
    CountingMemory &counts = *counting;
    std::unique_ptr<gamelink::ProcessMemory> memory;
    if (merged)
        memory = std::move(counting);
    else
        memory = std::make_unique<RangeByRange>(*counting);
    gamelink::GameLink link(std::move(memory));
    if (!link.refresh()) {
        std::printf("%s/%s: the link did not find the game\n", name, scenario.c_str());
        return false;
    }
    const CountingMemory::Counts before = counts.counts();
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    long refreshes = 0;
    double seconds = 0;
    while (seconds < 1.0 || refreshes < 10) {
        if (!link.refresh())
            return false;
        ++refreshes;
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
    const CountingMemory::Counts after = counts.counts();
    const auto per = [&](long a, long b) { return static_cast<double>(a - b) / refreshes; };
    std::printf("%-26s %-6s %10.1f us/refresh %7.1f calls %7.1f ranges %5.1f batches %5zu items"
                " (%ld refreshes)\n",
                name, scenario.c_str(), seconds * 1e6 / static_cast<double>(refreshes),
                per(after.memoryCalls, before.memoryCalls), per(after.ranges, before.ranges),
                per(after.batches, before.batches), link.items().size(), refreshes);
    return true;
}

} // namespace

int main()
{
    bool ok = true;
    for (const std::string scenario : {"basic", "demo"}) {
        StandIn game({"--scenario", scenario});
        ok = measure("RefreshWindowsMerged", scenario, true) && ok;
        ok = measure("RefreshWindowsRangeByRange", scenario, false) && ok;
        game.quit();
    }
    return ok ? 0 : 1;
}

#else

#include "bench/RecordSizedMemory.h"
#include "gamelink/GameLink.h"
#include "gamelink/LinuxMemory.h"
#include "gamelink/MemoryImage.h"
#include "tests/gamelink/PrivateXServer.h"
#include "tests/gamelink/StandinProcess.h"
#include "tests/gamelink/TestDisplay.h"
#include "tools/scenario/Scenario.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

using gamelink::GameLink;

namespace {

// The largest single structure the scan reads: the jump pool's byte map of the game's 256 slots.
// Every table is longer, so each falls back to its records one by one (up to three neighbouring
// jump records still fit).
constexpr std::size_t largestRecord = 256;

// Told to quit when the benchmark is done with it rather than killed, as a player would end it.
class BenchStandin : public StandinProcess
{
public:
    using StandinProcess::StandinProcess;
    ~BenchStandin() { command("quit"); }
};

const char *scenarioName(std::int64_t index)
{
    return index == 0 ? "basic" : "demo";
}

// Scenario 0 is the small basic one, 1 the demo with every table full (its player drives on and
// collects meanwhile). One stand-in per scenario, started on first use and quit when the benchmark
// exits.
BenchStandin *standin(benchmark::State &state, std::int64_t scenario)
{
    static std::map<std::int64_t, std::unique_ptr<BenchStandin>> running;
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs an X display in $DISPLAY");
        return nullptr;
    }
    auto &game = running[scenario];
    if (!game) {
        // Only one game window may exist at a time.
        running.clear();
        running[scenario] = std::make_unique<BenchStandin>(
            std::vector<std::string>{"--scenario", scenario == 0 ? "basic" : "demo"});
    }
    if (!running[scenario]->ready()) {
        state.SkipWithError("the stand-in game did not start");
        return nullptr;
    }
    return running[scenario].get();
}

void run(benchmark::State &state, GameLink &link, const gamelink::LinuxMemory &counter)
{
    if (!link.refresh()) {
        state.SkipWithError("the link did not find the game");
        return;
    }
    const long callsBefore = counter.memoryCalls();
    for (auto _ : state) {
        const bool ok = link.refresh();
        benchmark::DoNotOptimize(ok);
    }
    state.counters["items"] = static_cast<double>(link.items().size());
    // Memory system calls per refresh, the attach's check of the process included.
    state.counters["calls"] =
        benchmark::Counter(static_cast<double>(counter.memoryCalls() - callsBefore),
                           benchmark::Counter::kAvgIterations);
    state.SetLabel(scenarioName(state.range(0)));
}

void RefreshLinuxBatch(benchmark::State &state)
{
    if (!standin(state, state.range(0)))
        return;
    auto memory = std::make_unique<gamelink::LinuxMemory>();
    const gamelink::LinuxMemory &counter = *memory;
    GameLink link(std::move(memory));
    run(state, link, counter);
}

void RefreshLinuxRecordByRecord(benchmark::State &state)
{
    if (!standin(state, state.range(0)))
        return;
    auto inner = std::make_unique<gamelink::LinuxMemory>();
    const gamelink::LinuxMemory &counter = *inner;
    GameLink link(std::make_unique<RecordSizedMemory>(std::move(inner), largestRecord));
    run(state, link, counter);
}

void RefreshMemoryImage(benchmark::State &state)
{
    auto owned = std::make_unique<gamelink::MemoryImage>();
    gamelink::MemoryImage *image = owned.get();
    scenario::Scenario::basic().writeTo(*image);
    GameLink link(std::move(owned));
    // The image logs every access; keep that log from growing without bound.
    long n = 0;
    for (auto _ : state) {
        const bool ok = link.refresh();
        benchmark::DoNotOptimize(ok);
        if (++n % 1024 == 0)
            image->clearAccesses();
    }
    state.counters["items"] = static_cast<double>(link.items().size());
    state.SetLabel("basic");
}

// A private X server with the stand-in game and range(0) other top-level windows, kept from one
// window count to the next (the counts only grow). DISPLAY points at it while a benchmark runs.
class CrowdedServer
{
public:
    static CrowdedServer *get(benchmark::State &state, std::int64_t windows)
    {
        static std::unique_ptr<CrowdedServer> server;
        if (!server) {
            server.reset(new CrowdedServer);
            if (!server->m_server.start()) {
                state.SkipWithError("the private X server did not start");
                return nullptr;
            }
            server->m_oldDisplay = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
            setenv("DISPLAY", server->m_server.display().c_str(), 1);
            server->m_windows = std::make_unique<TestDisplay>();
            server->m_game = std::make_unique<BenchStandin>();
            server->restoreDisplay();
        }
        if (!server->m_game->ready() || !server->m_windows->connected()) {
            state.SkipWithError("the stand-in game or the windows did not come up");
            return nullptr;
        }
        while (server->m_count < windows) {
            server->m_windows->createWindow("Terminal " + std::to_string(server->m_count),
                                            std::nullopt);
            ++server->m_count;
        }
        return server.get();
    }

    void useDisplay() { setenv("DISPLAY", m_server.display().c_str(), 1); }
    void restoreDisplay()
    {
        if (m_oldDisplay.empty())
            unsetenv("DISPLAY");
        else
            setenv("DISPLAY", m_oldDisplay.c_str(), 1);
    }

private:
    CrowdedServer() = default;

    PrivateXServer m_server;
    std::string m_oldDisplay;
    std::unique_ptr<TestDisplay> m_windows;
    std::unique_ptr<BenchStandin> m_game;
    std::int64_t m_count = 0;
};

// Every attach after the first: the window found before is confirmed in one round trip.
void AttachLinux(benchmark::State &state)
{
    CrowdedServer *server = CrowdedServer::get(state, state.range(0));
    if (!server)
        return;
    server->useDisplay();
    gamelink::LinuxMemory memory;
    if (memory.attach(GameLink::windowTitle) != gamelink::AttachResult::Attached) {
        state.SkipWithError("the game was not found");
        server->restoreDisplay();
        return;
    }
    memory.close();
    for (auto _ : state) {
        const bool ok = memory.attach(GameLink::windowTitle) == gamelink::AttachResult::Attached;
        benchmark::DoNotOptimize(ok);
        memory.close();
    }
    state.counters["lookups"] = static_cast<double>(memory.windowLookups());
    server->restoreDisplay();
}

// The first attach of a provider: connecting to the server and searching every top-level window.
void AttachLinuxFirst(benchmark::State &state)
{
    CrowdedServer *server = CrowdedServer::get(state, state.range(0));
    if (!server)
        return;
    server->useDisplay();
    for (auto _ : state) {
        gamelink::LinuxMemory memory;
        const bool ok = memory.attach(GameLink::windowTitle) == gamelink::AttachResult::Attached;
        benchmark::DoNotOptimize(ok);
        memory.close();
    }
    server->restoreDisplay();
}

} // namespace

BENCHMARK(RefreshLinuxBatch)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(RefreshLinuxRecordByRecord)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(RefreshMemoryImage)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(AttachLinux)->Arg(20)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(AttachLinuxFirst)->Arg(20)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

#endif
