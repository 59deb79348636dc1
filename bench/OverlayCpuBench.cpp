// What the overlay costs: the share of one core velmap --overlay takes beside a still game and
// beside the demo, whose CJ drives on all the time (the overlay then paints up to ten times a
// second). Starts the program as a user would, on $DISPLAY, with the project's images; prints
// one line per game.
//   overlay_cpu_bench [seconds]

#include "bench/ProcessCpu.h"
#include "tests/app/AppProcess.h"
#include "tests/gamelink/StandinProcess.h"

#include <QCoreApplication>
#include <QThread>
#include <cstdio>

namespace {

double share(const std::vector<std::string> &game, int seconds)
{
    StandinProcess standin(game);
    if (!standin.ready())
        return -1;
    QProcess velmap;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    velmap.setProcessEnvironment(env);
    velmap.setWorkingDirectory(VELMAP_SOURCE_DIR);
    velmap.start(VELMAP_BINARY, {"--overlay"});
    if (!velmap.waitForStarted())
        return -1;
    const qint64 pid = velmap.processId();
    if (appprocess::waitForWindow(pid, "^velmap overlay$") == 0)
        return -1;
    return processcpu::shareAfterSettling(velmap, 5000, seconds);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
    std::printf("velmap --overlay, %d s each, %% of one core:\n", seconds);
    std::printf("  %-34s %6.2f %%\n", "beside a still game", share({}, seconds));
    std::fflush(stdout);
    std::printf("  %-34s %6.2f %%\n", "beside the demo, CJ driving",
                share({"--scenario", "demo"}, seconds));
    return 0;
}
