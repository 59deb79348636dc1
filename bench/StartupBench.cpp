// How soon velmap shows its window, how soon the map's first pixels are drawn in it and how soon
// its full detail, and the peak memory it takes to get there, for the shipped map and generated
// large ones, each beside its block file (velmap-mkmap --blocks), which velmap takes where the GL
// has S3TC. Starts the program as a user would, on $DISPLAY with no game running; the drawing
// times come from the lines velmap logs for each level of the map it draws. Prints one line per
// map, medians of a few runs; with --before PROGRAM, another build's velmap too, in the same run.
//   startup_bench [runs] [--before PROGRAM]

#include "tests/app/AppProcess.h"
#include "tests/desktop/LargePng.h"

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

// Kilobytes resident in the mappings of Mesa's software renderer: its driver, the LLVM that
// compiles its shaders, and their libraries. Its heap allocations (the texture among them) are not
// told apart from the process's own here.
long mesaKb(qint64 pid)
{
    QFile file(QString("/proc/%1/smaps").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    static const char *const names[] = {"libLLVM", "/dri/",    "libgallium",
                                        "libz3",   "libglapi", "libGLX_mesa"};
    long kb = 0;
    bool mesa = false;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.first().isEmpty())
            continue;
        if (!words.first().endsWith(':')) { // a mapping's first line: "start-end perms ... path"
            mesa = std::any_of(std::begin(names), std::end(names),
                               [&line](const char *name) { return line.contains(name); });
        } else if (mesa && words.first() == "Rss:" && words.size() > 1) {
            kb += words[1].toLong();
        }
    }
    return kb;
}

struct Run
{
    double windowMs = -1; // the window is mapped
    double firstMs = -1;  // the first frame with the map, at whatever level
    double fullMs = -1;   // the first frame with the map's finest level
    long peakMb = -1;
    long steadyMb = -1;
    // Of the steady memory, what the process holds itself (RssAnon): the rest is the pages of
    // its libraries, with Mesa's software renderer some 65 MB of LLVM and its driver.
    long ownMb = -1;
    // Of the steady memory, the pages of Mesa's software renderer's libraries (see mesaKb).
    long mesaMb = -1;
};

Run startOnce(const QString &program, const QString &folder)
{
    Run run;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("QT_LOGGING_RULES", "velmap.map.info=true");
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(folder);
    QElapsedTimer clock;
    clock.start();
    process.start(program, {});
    if (!process.waitForStarted())
        return run;
    const qint64 pid = process.processId();
    const QString pidText = QString::number(pid);
    QDeadlineTimer deadline(60000);
    const auto elapsedMs = [&clock] { return static_cast<double>(clock.nsecsElapsed()) / 1e6; };
    while (!deadline.hasExpired() && run.fullMs < 0) {
        if (run.windowMs < 0) {
            const QString found = appprocess::xdotool(
                {"search", "--all", "--onlyvisible", "--pid", pidText, "--name", ""});
            if (!found.isEmpty())
                run.windowMs = elapsedMs();
        } else {
            process.waitForReadyRead(5);
        }
        while (process.canReadLine()) {
            // "map drawn at 512 of 4096 px"
            const QList<QByteArray> words = process.readLine().trimmed().split(' ');
            const qsizetype at = words.indexOf("drawn");
            if (at < 0 || words.size() < at + 5)
                continue;
            if (run.firstMs < 0)
                run.firstMs = elapsedMs();
            if (words[at + 2] == words[at + 4])
                run.fullMs = elapsedMs();
        }
    }
    // Settled: the decode thread has ended and the decoded map is gone.
    QThread::msleep(1000);
    run.peakMb = statusKb(pid, "VmHWM:") / 1024;
    run.steadyMb = statusKb(pid, "VmRSS:") / 1024;
    run.ownMb = statusKb(pid, "RssAnon:") / 1024;
    run.mesaMb = mesaKb(pid) / 1024;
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
    int runs = 3;
    QString before;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--before" && i + 1 < argc)
            before = QString::fromLocal8Bit(argv[++i]);
        else
            runs = std::max(1, atoi(argv[i]));
    }
    struct Program
    {
        const char *name;
        QString path;
    };
    std::vector<Program> programs{{"now", VELMAP_BINARY}};
    if (!before.isEmpty())
        programs.insert(programs.begin(), {"before", before});
    QTemporaryDir root;
    struct Map
    {
        const char *name;
        int edge; // 0: the shipped map
    };
    const Map maps[] = {{"shipped", 0}, {"4096", 4096}, {"8192", 8192}};
    std::printf("%-8s %-7s %10s %10s %10s %8s %10s %8s %8s\n", "map", "program", "window_ms",
                "first_ms", "full_ms", "peak_MB", "steady_MB", "own_MB", "mesa_MB");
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
        QProcess mkmap;
        mkmap.start(VELMAP_MKMAP, {"--force", "--blocks", images + "map.png"});
        if (!mkmap.waitForFinished(600000) || mkmap.exitCode() != 0)
            std::fprintf(stderr, "startup_bench: no block file for the %s map\n", map.name);
        for (const Program &program : programs) {
            std::vector<double> window, first, full, peak, steady, own, mesa;
            for (int i = 0; i < runs; ++i) {
                const Run run = startOnce(program.path, folder);
                window.push_back(run.windowMs);
                first.push_back(run.firstMs);
                full.push_back(run.fullMs);
                peak.push_back(static_cast<double>(run.peakMb));
                steady.push_back(static_cast<double>(run.steadyMb));
                own.push_back(static_cast<double>(run.ownMb));
                mesa.push_back(static_cast<double>(run.mesaMb));
            }
            std::printf("%-8s %-7s %10.0f %10.0f %10.0f %8.0f %10.0f %8.0f %8.0f\n", map.name,
                        program.name, median(window), median(first), median(full), median(peak),
                        median(steady), median(own), median(mesa));
            std::fflush(stdout);
        }
    }
    return 0;
}
