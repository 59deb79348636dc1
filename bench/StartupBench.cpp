// How soon velmap shows its window, how soon the map is drawn in it, and the peak memory it takes
// to get there, for the shipped map and generated large ones. Starts the program as a user would,
// on $DISPLAY with no game running; prints one line per map, medians of a few runs.
//   startup_bench [runs]

#include "tests/app/AppProcess.h"
#include "tests/mapview/LargePng.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Kilobytes of the status line of /proc/pid/status that starts with key.
long statusKb(qint64 pid, const QByteArray &key)
{
    QFile file(QString("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toLong();
    }
    return -1;
}

struct Run
{
    double windowMs = -1; // the window is mapped
    double mapMs = -1;    // the title is written, which happens once the map is drawn
    long peakMb = -1;
    long steadyMb = -1;
};

Run startOnce(const QString &folder)
{
    Run run;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(folder);
    QElapsedTimer clock;
    clock.start();
    process.start(VELMAP_BINARY, {});
    if (!process.waitForStarted())
        return run;
    const qint64 pid = process.processId();
    const QString pidText = QString::number(pid);
    QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired() && run.mapMs < 0) {
        const QString found = appprocess::xdotool(
            {"search", "--all", "--onlyvisible", "--pid", pidText, "--name", ""});
        if (!found.isEmpty()) {
            if (run.windowMs < 0)
                run.windowMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            if (appprocess::windowName(found.split('\n').first().toULongLong()).contains("running"))
                run.mapMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        }
    }
    // Settled: the decode thread has ended and the decoded map is gone.
    QThread::msleep(1000);
    run.peakMb = statusKb(pid, "VmHWM:") / 1024;
    run.steadyMb = statusKb(pid, "VmRSS:") / 1024;
    process.kill();
    process.waitForFinished();
    return run;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    QTemporaryDir root;
    struct Map
    {
        const char *name;
        int edge; // 0: the shipped map
    };
    const Map maps[] = {{"shipped", 0}, {"4096", 4096}, {"8192", 8192}};
    std::printf("%-8s %12s %12s %10s %10s\n", "map", "window_ms", "map_ms", "peak_MB", "steady_MB");
    for (const Map &map : maps) {
        const QString folder = root.path() + "/" + map.name;
        const QString images = folder + "/images/";
        QDir().mkpath(images);
        for (const QString &file : QDir(VELMAP_SOURCE_DIR "/images").entryList({"*.png"}))
            QFile::copy(VELMAP_SOURCE_DIR "/images/" + file, images + file);
        if (map.edge) {
            QFile::remove(images + "map.png");
            largepng::write(images + "map.png", map.edge);
        }
        std::vector<double> window, drawn, peak, steady;
        for (int i = 0; i < runs; ++i) {
            const Run run = startOnce(folder);
            window.push_back(run.windowMs);
            drawn.push_back(run.mapMs);
            peak.push_back(static_cast<double>(run.peakMb));
            steady.push_back(static_cast<double>(run.steadyMb));
        }
        std::printf("%-8s %12.0f %12.0f %10.0f %10.0f\n", map.name, median(window), median(drawn),
                    median(peak), median(steady));
        std::fflush(stdout);
    }
    return 0;
}
