// What the overlay costs: the share of one core velmap --overlay takes beside a still game and
// beside the demo, whose CJ drives on all the time (the overlay then paints up to ten times a
// second). Starts the program as a user would, on $DISPLAY, with the project's images; prints
// one line per game.
//   overlay_cpu_bench [seconds]

#include "tests/app/AppProcess.h"
#include "tests/gamelink/StandinProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <cstdio>
#include <unistd.h>

namespace {

// User and system time of the process so far, in seconds.
double cpuSeconds(qint64 pid)
{
    QFile file(QString("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = file.readAll();
    // The fields after the command name, which may hold spaces, in brackets.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    const double ticks = double(sysconf(_SC_CLK_TCK));
    return (fields[11].toDouble() + fields[12].toDouble()) / ticks;
}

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
    // Settled: the map decoded and the decode thread gone.
    QThread::msleep(5000);
    const double before = cpuSeconds(pid);
    QElapsedTimer clock;
    clock.start();
    QThread::msleep(static_cast<unsigned long>(seconds) * 1000);
    const double used = cpuSeconds(pid) - before;
    const double elapsed = double(clock.nsecsElapsed()) / 1e9;
    velmap.kill();
    velmap.waitForFinished();
    return 100.0 * used / elapsed;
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
