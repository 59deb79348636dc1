// The stand-in game. Options: --scenario basic|empty|demo, --release us|eu|101us|101eu|steam|
// steam2014|steam2014lv|launcher|steam2014r1|none, --title TEXT, --null-player, --module-base HEX
// (a file gta_sa.exe mapped there, as Wine maps the game's image). Prints "ready PID" once its
// window is shown, then answers one line per command on stdin: player, vehicle, camera, move X Y Z,
// seat X Y Z, seat null, unseat, cutscene X Y Z, cutscene off, collect KIND NUMBER, protect
// HEXADDRESS, view DEG, view X Y Z, heading DEG, area N, pause user|code|off, menu on|off, scene
// on|off, cities N, progress VALUE, stat ID VALUE, quit (ControlProtocol.h); clicks -> "clicks N",
// the window's button presses.

#include "gamelink/GameRelease.h"
#include "tools/scenario/Scenario.h"
#include "tools/standin/ControlProtocol.h"
#include "tools/standin/DemoWorld.h"
#include "tools/standin/ExecutableImage.h"
#include "tools/standin/GameBlock.h"
#include "tools/standin/ReleaseOption.h"
#include "tools/standin/StandinWindow.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <poll.h>
#include <string>
#include <unistd.h>

using gamelink::GameRelease;
using scenario::Scenario;

namespace {

struct Options
{
    std::string scenario = "basic";
    GameRelease release = GameRelease::V10US;
    std::string title = "GTA: San Andreas";
    bool nullPlayer = false;
    std::optional<std::uint32_t> moduleBase;
};

[[noreturn]] void usage(const char *problem)
{
    std::fprintf(
        stderr,
        "velmap-standin: %s\nusage: velmap-standin [--scenario basic|empty|demo] "
        "[--release us|eu|101us|101eu|steam|steam2014|steam2014lv|launcher|steam2014r1|none] "
        "[--title TEXT] [--null-player] [--module-base HEX]\n",
        problem);
    std::exit(2);
}

Options parse(int argc, char **argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--scenario" && hasValue) {
            options.scenario = argv[++i];
            if (options.scenario != "basic" && options.scenario != "empty" &&
                options.scenario != "demo")
                usage("unknown scenario");
        } else if (arg == "--release" && hasValue) {
            const auto release = releaseOption(argv[++i]);
            if (!release)
                usage("unknown release");
            options.release = *release;
        } else if (arg == "--title" && hasValue) {
            options.title = argv[++i];
        } else if (arg == "--null-player") {
            options.nullPlayer = true;
        } else if (arg == "--module-base" && hasValue) {
            char *end = nullptr;
            const unsigned long base = std::strtoul(argv[++i], &end, 16);
            if (*end != '\0' || base == 0 || base > 0xF0000000ul || (base & 0xFFFF) != 0)
                usage("module base: a hexadecimal address aligned to 64 KiB");
            options.moduleBase = static_cast<std::uint32_t>(base);
        } else {
            usage("unknown or incomplete option");
        }
    }
    return options;
}

Scenario build(const Options &options, const DemoWorld *demo)
{
    Scenario s = demo                          ? demo->scenario()
                 : options.scenario == "basic" ? Scenario::basic()
                                               : Scenario::empty();
    s.release = options.release;
    s.playerNull = options.nullPlayer;
    if (options.moduleBase)
        s.moduleBase = *options.moduleBase;
    return s;
}

int run(const Options &options)
{
    GameBlock block;
    std::optional<DemoWorld> demo;
    if (options.scenario == "demo")
        demo.emplace();
    const Scenario scenario = build(options, demo ? &*demo : nullptr);
    block.withAccess([&](std::span<std::uint8_t> b) { scenario.writeTo(b); });
    // The executable's image, reaching past where its release keeps the signature.
    std::unique_ptr<ExecutableImage> image;
    if (options.moduleBase) {
        const std::uint32_t signature =
            Scenario::signatureAddress(options.release, scenario.moduleBase);
        const std::uint32_t size = signature > scenario.moduleBase
                                       ? ((signature - scenario.moduleBase) | 0xFFFu) + 1
                                       : 0x1000u;
        image = std::make_unique<ExecutableImage>(scenario.moduleBase, size);
        if (signature != 0 && (signature < Scenario::base || signature >= Scenario::end))
            image->put(signature, Scenario::signatureValue(options.release));
    }
    StandinWindow window(options.title);
    ControlProtocol game([&block](const ControlProtocol::Work &work) { block.withAccess(work); },
                         [&block](std::uint32_t address) -> std::string {
                             return block.protect(address) ? "" : "mprotect failed";
                         });

    std::printf("ready %d\n", static_cast<int>(getpid()));
    std::fflush(stdout);

    std::string pending;
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {window.fileDescriptor(), POLLIN, 0}};
    using Clock = std::chrono::steady_clock;
    Clock::time_point lastStep = Clock::now();
    for (;;) {
        // The demo's player moves on twenty times a second; otherwise only commands change
        // anything.
        const int ready = poll(fds, 2, demo ? 50 : -1);
        if (ready < 0 && errno != EINTR)
            return 1;
        if (demo) {
            const Clock::time_point now = Clock::now();
            const double seconds = std::chrono::duration<double>(now - lastStep).count();
            if (seconds >= 0.04) {
                block.withAccess([&](std::span<std::uint8_t> b) { demo->step(b, seconds); });
                lastStep = now;
            }
        }
        if (ready <= 0)
            continue;
        if (fds[1].revents != 0 && !window.processEvents())
            return 1; // the display went away, as it would for the game
        if (fds[0].revents == 0)
            continue;
        char chunk[4096];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return 0;
        pending.append(chunk, static_cast<std::size_t>(n));
        for (std::size_t eol; (eol = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, eol);
            pending.erase(0, eol + 1);
            bool quit = false;
            // The window's count is the window's: the protocol knows only the game's memory.
            const std::string reply = line == "clicks" ? "clicks " + std::to_string(window.clicks())
                                                       : game.handle(line, quit);
            if (quit)
                return 0;
            std::printf("%s\n", reply.c_str());
            std::fflush(stdout);
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    const Options options = parse(argc, argv);
    try {
        return run(options);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "velmap-standin: %s\n", e.what());
        return 1;
    }
}
