// The share of a core velmap-serve takes while the game is away, among 0, 2,000 and 20,000 other
// top-level windows on a private X server, with one page connected (the game is then looked for
// at every refresh) and with none. A program that prints a table, not a test.
// Usage: lookup_cpu_bench [--seconds N] [--before PROGRAM]
// --before PROGRAM measures another build's velmap-serve too and prints both.
#include "bench/ProcStat.h"
#include "tests/gamelink/PrivateXServer.h"
#include "tests/gamelink/TestDisplay.h"
#include "tests/webmap/ServeProcess.h"
#include "tests/webmap/TestClient.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Percent of one core over the seconds, after the program has settled.
double share(const std::string &program, const std::string &configHome, bool page, int seconds)
{
    ServeProcess serve(configHome, {}, program);
    if (!serve.ready())
        return -1;
    std::unique_ptr<TestClient> live;
    if (page) {
        live = std::make_unique<TestClient>(serve.port());
        live->send(upgradeRequest("127.0.0.1:" + std::to_string(serve.port())) +
                   clientText(serve.token()));
    }
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const double before = procstat::cpuSeconds(serve.pid());
    const auto begin = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double used = procstat::cpuSeconds(serve.pid()) - before;
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    return 100.0 * used / elapsed;
}

} // namespace

int main(int argc, char **argv)
{
    std::string before;
    int seconds = 10;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--before" && i + 1 < argc) {
            before = argv[++i];
        } else if (option == "--seconds" && i + 1 < argc) {
            seconds = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: lookup_cpu_bench [--seconds N] [--before PROGRAM]\n");
            return 2;
        }
    }
    PrivateXServer server;
    if (!server.start()) {
        std::fprintf(stderr, "lookup_cpu_bench: the private X server did not start\n");
        return 1;
    }
    setenv("DISPLAY", server.display().c_str(), 1);
    const auto configHome =
        std::filesystem::temp_directory_path() / ("lookup-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(configHome);
    TestDisplay windows;
    int count = 0;
    std::printf("| other windows | page | before | now |\n|---|---|---|---|\n");
    for (int wanted : {0, 2000, 20000}) {
        for (; count < wanted; ++count)
            windows.createWindow("Terminal " + std::to_string(count), std::nullopt);
        for (bool page : {true, false}) {
            const double was = before.empty() ? -1 : share(before, configHome, page, seconds);
            const double is = share({}, configHome, page, seconds);
            auto cell = [](double v) {
                char text[32];
                std::snprintf(text, sizeof text, "%.1f %%", v);
                return v < 0 ? std::string("-") : std::string(text);
            };
            std::printf("| %d | %s | %s | %s |\n", wanted, page ? "one" : "none", cell(was).c_str(),
                        cell(is).c_str());
            std::fflush(stdout);
        }
    }
    std::filesystem::remove_all(configHome);
    return 0;
}
