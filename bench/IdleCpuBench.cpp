// What velmap costs beside a game where nothing moves: the share of one core it takes with live
// view off, with live view on, and with the proximity sound's look at the game on top, silent
// and ticking, playing into a private PulseAudio server. Then beside the demo game, whose CJ
// drives around: with the route off and with it on (the R key), and what the route adds. Starts
// the program as a user would, on $DISPLAY, beside the stand-in game; prints one line per way of
// running it.
//   idle_cpu_bench [seconds]

#include "bench/ProcessCpu.h"
#include "tests/app/AppProcess.h"
#include "tests/desktop/TestImages.h"
#include "tests/gamelink/StandinProcess.h"
#include "tests/sound/PulseServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>

namespace {

double share(const QString &folder, const QStringList &arguments, const PulseServer &pulse,
             int seconds, const QString &keys = {}, const QString &answer = {})
{
    QProcess velmap;
    QProcessEnvironment env = pulse.env();
    env.insert("QT_QPA_PLATFORM", "xcb");
    velmap.setProcessEnvironment(env);
    velmap.setWorkingDirectory(folder);
    velmap.start(VELMAP_BINARY, arguments);
    if (!velmap.waitForStarted())
        return -1;
    const qint64 pid = velmap.processId();
    const qulonglong window = appprocess::waitForWindow(pid, "GTA:SA found");
    if (window == 0)
        return -1;
    if (!keys.isEmpty()) {
        appprocess::xdotool({"windowfocus", "--sync", QString::number(window)});
        appprocess::xdotool({"key", "--delay", "50", keys});
        // A key that did not reach the map would measure the wrong way of running it.
        QDeadlineTimer deadline(5000);
        while (!appprocess::windowName(window).startsWith(answer) && !deadline.hasExpired())
            QThread::msleep(50);
        if (!appprocess::windowName(window).startsWith(answer))
            return -1;
    }
    return processcpu::shareAfterSettling(velmap, 3000, seconds);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
    QTemporaryDir folder;
    QDir(folder.path()).mkdir("images");
    if (!testimages::writeAll(folder.path() + "/images")) {
        std::fprintf(stderr, "idle_cpu_bench: could not write the test images\n");
        return 1;
    }
    PulseServer pulse;
    if (!pulse.ready()) {
        std::fprintf(stderr, "idle_cpu_bench: no private PulseAudio server\n");
        return 1;
    }
    const auto row = [](const char *name, double percent) {
        std::printf("  %-44s %6.2f %%\n", name, percent);
        std::fflush(stdout);
    };
    {
        StandinProcess game;
        if (!game.ready()) {
            std::fprintf(stderr, "idle_cpu_bench: the stand-in game did not start\n");
            return 1;
        }
        // Far from every collectible: the sound stays silent and looks at the game only as
        // often as something might come within its range.
        game.command("move 2900 -2900 10");
        struct Way
        {
            const char *name;
            QStringList arguments;
        };
        const Way ways[] = {
            {"live view off", {}},
            {"live view on", {"--live-view"}},
            {"live view on, proximity sound on (silent)", {"--live-view", "--sound"}},
        };
        std::printf("velmap beside a still game, %d s each, %% of one core:\n", seconds);
        for (const Way &way : ways)
            row(way.name, share(folder.path(), way.arguments, pulse, seconds));
        // Ticking: a collectible 75 units away, a tick every 0.575 s, the camera looking at it.
        game.command("move 175 200 10");
        game.command("view 270");
        row("live view on, proximity sound ticking",
            share(folder.path(), {"--live-view", "--sound"}, pulse, seconds));
    }
    // One stand-in at a time: velmap finds the game by its window's title.
    StandinProcess demo({"--scenario", "demo"});
    if (!demo.ready()) {
        std::fprintf(stderr, "idle_cpu_bench: the demo game did not start\n");
        return 1;
    }
    std::printf("velmap beside the demo game driving, %d s each, %% of one core:\n", seconds);
    const double routeOff = share(folder.path(), {}, pulse, seconds);
    row("route off", routeOff);
    const double routeOn = share(folder.path(), {}, pulse, seconds, "r", "route");
    row("route on (R)", routeOn);
    row("the route on, above it off", routeOn - routeOff);
    return 0;
}
