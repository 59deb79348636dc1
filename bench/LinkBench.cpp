// What one refresh costs: through the Linux provider against the stand-in game (a real second
// process) with the reads gathered in batches, the same with every record read on its own, and
// a memory image in this process as the floor.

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
