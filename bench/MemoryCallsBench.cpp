// How often velmap asks the game's memory: the process_vm_readv calls in a stretch of seconds
// beside the demo, whose CJ drives all the time, with the map window alone and with the overlay
// open beside it (the O key), counted by strace around the program. Both views read one
// session, so the second figure is what the overlay's quicker looks add. Prints one line each
// and their ratio.
//   memory_calls_bench [seconds]

#include "tests/app/AppProcess.h"
#include "tests/gamelink/StandinProcess.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <sys/types.h>

namespace {

// The calls whose strace line carries a time within [from, to) seconds of the epoch.
long callsBetween(const QString &log, double from, double to)
{
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    long count = 0;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        if (!line.contains("process_vm_readv("))
            continue;
        // "PID 1234567890.123456 process_vm_readv(..." with -f -ttt.
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() < 2)
            continue;
        const double at = words[1].toDouble();
        if (at >= from && at < to)
            ++count;
    }
    return count;
}

long calls(bool overlay, int seconds)
{
    StandinProcess standin({"--scenario", "demo"});
    if (!standin.ready())
        return -1;
    QTemporaryDir dir;
    const QString log = dir.filePath("strace.log");
    QProcess velmap;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("XDG_CONFIG_HOME", dir.path());
    velmap.setProcessEnvironment(env);
    velmap.setWorkingDirectory(VELMAP_SOURCE_DIR);
    velmap.start("strace",
                 {"-f", "-qq", "-ttt", "-e", "trace=process_vm_readv", "-o", log, VELMAP_BINARY});
    if (!velmap.waitForStarted())
        return -1;
    // strace's child is velmap; its window names the game once it has found it.
    const qint64 tracer = velmap.processId();
    qulonglong window = 0;
    qint64 pid = 0;
    for (int i = 0; i < 150 && pid == 0; ++i) {
        const QString found =
            appprocess::xdotool({"search", "--onlyvisible", "--name", "^GTA:SA found"});
        for (const QString &id : found.split('\n', Qt::SkipEmptyParts)) {
            const qint64 owner = appprocess::xdotool({"getwindowpid", id}).trimmed().toLongLong();
            QFile stat(QString("/proc/%1/stat").arg(owner));
            // Its parent is this run's strace: another velmap on the display is not counted.
            if (owner > 0 && stat.open(QIODevice::ReadOnly) &&
                stat.readAll().split(' ').value(3).toLongLong() == tracer) {
                window = id.toULongLong();
                pid = owner;
            }
        }
        if (pid == 0)
            QThread::msleep(100);
    }
    if (pid == 0)
        return -1;
    const auto end = [&velmap, pid] {
        ::kill(static_cast<pid_t>(pid), SIGTERM);
        velmap.waitForFinished(5000);
    };
    if (overlay) {
        appprocess::xdotool({"windowfocus", "--sync", QString::number(window)});
        appprocess::xdotool({"key", "o"});
        bool open = false;
        for (int i = 0; i < 100 && !open; ++i) {
            open = !appprocess::xdotool({"search", "--onlyvisible", "--name", "^velmap overlay$"})
                        .trimmed()
                        .isEmpty();
            QThread::msleep(100);
        }
        if (!open) {
            end();
            return -1;
        }
    }
    // Settled: the map decoded and drawn, the overlay's images in.
    QThread::msleep(5000);
    const double from = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    QThread::msleep(static_cast<unsigned long>(seconds) * 1000);
    const double to = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    end();
    return callsBetween(log, from, to);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    std::printf("velmap beside the driving demo, process_vm_readv calls in %d s:\n", seconds);
    const long alone = calls(false, seconds);
    std::printf("  %-30s %6ld\n", "the map alone", alone);
    std::fflush(stdout);
    const long both = calls(true, seconds);
    std::printf("  %-30s %6ld\n", "the map and the overlay", both);
    if (alone > 0)
        std::printf("  %-30s %6.2f x\n", "ratio", double(both) / double(alone));
    return 0;
}
