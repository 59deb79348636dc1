// velmap.exe under Wine with its X11 driver, beside the Windows stand-in game, driven from this
// side of the X server as the Linux program's session drives it: keys and double-clicks through
// the X server, the screen read back, the question answered, the game's player read back through
// the stand-in.
//
// scripts/wine-tests.sh runs it in its Wine prefix with
//   VELMAP_WINE         the Wine loader (empty: the programs run as they are, which checks this
//                       test against the Linux programs)
//   VELMAP_WIN_APP      velmap.exe
//   VELMAP_WIN_STANDIN  the Windows stand-in game
//   VELMAP_WIN_PROBE    the window probe, which reads a window's extended styles back

#include "hunt/CueRule.h"
#include "tests/app/AppProcess.h"
#include "tests/app/MapWindow.h"
#include "tests/desktop/TestImages.h"
#include "tests/sound/PulseServer.h"
#include "tests/sound/SoundFinder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>

using namespace appprocess;
using namespace mapwindow;

namespace {

QString wine()
{
    return qEnvironmentVariable("VELMAP_WINE");
}

QString appPath()
{
    return qEnvironmentVariable("VELMAP_WIN_APP");
}

QString standinPath()
{
    return qEnvironmentVariable("VELMAP_WIN_STANDIN");
}

// One word for sh, whatever it holds.
QString shellQuoted(QString word)
{
    return '\'' + word.replace('\'', "'\\''") + '\'';
}

// Starts program (through Wine when one is given) in folder.
std::unique_ptr<QProcess> startProgram(const QString &program, const QStringList &arguments,
                                       const QString &folder = {},
                                       const QProcessEnvironment &env = {})
{
    auto process = std::make_unique<QProcess>();
    if (!env.isEmpty())
        process->setProcessEnvironment(env);
    if (!folder.isEmpty())
        process->setWorkingDirectory(folder);
    if (wine().isEmpty())
        process->start(program, arguments);
    else
        process->start(wine(), QStringList{program} + arguments);
    process->waitForStarted();
    return process;
}

// A Windows program's lines end in CR LF.
QString readLine(QProcess &process, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!process.canReadLine() && !deadline.hasExpired())
        process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
    return QString::fromUtf8(process.readLine()).trimmed();
}

// The stand-in game as a second process, driven over its stdin and stdout.
class Standin
{
public:
    Standin() : m_process(startProgram(standinPath(), {}))
    {
        m_ready = readLine(*m_process, 20000).startsWith("ready ");
    }
    ~Standin() { stop(); }

    bool ready() const { return m_ready; }

    std::array<float, 3> player()
    {
        m_process->write("player\n");
        const QStringList words = readLine(*m_process, 5000).split(' ');
        if (words.size() != 4 || words[0] != "player")
            return {-1e30f, -1e30f, -1e30f};
        return {words[1].toFloat(), words[2].toFloat(), words[3].toFloat()};
    }

    // A line of the stand-in's control protocol; its answer.
    QString command(const QString &line)
    {
        m_process->write((line + "\n").toUtf8());
        return readLine(*m_process, 5000);
    }

    // As if the game crashed: no orderly quit.
    void stop()
    {
        if (m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            m_process->waitForFinished(10000);
        }
    }

private:
    std::unique_ptr<QProcess> m_process;
    bool m_ready = false;
};

// Ctrl + digit in the basic scenario: only that kind stays, and the title counts it.
struct CountStep
{
    const char *keys;
    const char *title;
};
const CountStep counts[] = {
    {"ctrl+1", "CJs highlighted. (1 left)"},       {"ctrl+2", "tags highlighted. (3 left)"},
    {"ctrl+3", "snapshots highlighted. (2 left)"}, {"ctrl+4", "horseshoes highlighted. (2 left)"},
    {"ctrl+5", "oysters highlighted. (1 left)"},   {"ctrl+6", "jumps highlighted. (2 left)"},
};

// The ticks at pitch (within 10 Hz) that begin between from and to seconds, and the spacing
// that most pairs of them keep, in 10 ms steps: Wine splits a tick or drops a stretch now and then
// when its mixer misses a turn, and those pairs spread out while the rule's spacing stays.
std::pair<double, std::size_t> spacingAt(const std::vector<FoundSound> &sounds, double from,
                                         double to, double pitch)
{
    const TicksAt ticks = ticksAt(sounds, from, to, pitch);
    std::map<long, int> byStep;
    for (const double spacing : ticks.spacings)
        ++byStep[std::lround(spacing * 100.0)];
    const auto most = std::max_element(byStep.begin(), byStep.end(),
                                       [](auto a, auto b) { return a.second < b.second; });
    return {most == byStep.end() ? 0.0 : double(most->first) / 100.0, ticks.pitches.size()};
}

} // namespace

class WineAppTest : public QObject
{
    Q_OBJECT

    MapWindow m_window;

private slots:
    void initTestCase()
    {
        if (appPath().isEmpty() || standinPath().isEmpty())
            QSKIP(
                "VELMAP_WIN_APP and VELMAP_WIN_STANDIN name the programs (scripts/wine-tests.sh)");
    }

    void informationOptions_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("console");
        QTest::addColumn<QString>("printed");
        QTest::newRow("help into a pipe") << QStringList{"--help"} << false << "Usage: velmap";
        QTest::newRow("version into a pipe")
            << QStringList{"--version"} << false << "velmap " VELMAP_VERSION;
        QTest::newRow("version in a command prompt")
            << QStringList{"--version"} << true << "velmap " VELMAP_VERSION;
    }
    // A window program has no console of its own; what it prints must still reach the pipe it
    // was given, or the console of the prompt it was started from.
    void informationOptions()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, console);
        QFETCH(QString, printed);
        std::unique_ptr<QProcess> process;
        if (console) {
            // A terminal of its own, where Wine makes the console cmd.exe prints into; cmd.exe
            // starts velmap as a user would type it.
            // script(1) hands the line to sh: quoted, so that the backslashes of the Windows
            // path reach cmd.exe.
            QString command = shellQuoted(appPath()) + ' ' + arguments.join(' ');
            if (!wine().isEmpty())
                command = shellQuoted(wine()) + " cmd /c " +
                          shellQuoted("Z:" + QString(appPath()).replace('/', '\\')) + ' ' +
                          arguments.join(' ');
            process = std::make_unique<QProcess>();
            process->start("script", {"-qec", command, "/dev/null"});
        } else {
            process = startProgram(appPath(), arguments);
        }
        QVERIFY(process->waitForFinished(30000));
        QString out = QString::fromUtf8(process->readAllStandardOutput());
        QVERIFY2(process->exitCode() == 0,
                 qPrintable(out + QString::fromUtf8(process->readAllStandardError())));
        if (console) {
            // A console draws with cursor moves, a space among them.
            out.remove(QRegularExpression("\\x1b\\[[?0-9;]*[A-Za-z]|\\s"));
            printed.remove(' ');
            QVERIFY2(out.contains(printed), qPrintable(out));
        } else {
            QVERIFY2(out.startsWith(printed), qPrintable(out));
        }
        // No window on the way.
        QCOMPARE(xdotool({"search", "--all", "--onlyvisible", "--name", "velmap"}), QString());
    }

    // velmap.exe alone, without its images folder, started in a folder without one either.
    void missingImage()
    {
        QTemporaryDir dir;
        const QString alone = dir.path() + "/" + QFileInfo(appPath()).fileName();
        QVERIFY(QFile::copy(appPath(), alone));
        auto velmap = startProgram(alone, {}, dir.path());
        auto stop = qScopeGuard([&] {
            velmap->kill();
            velmap->waitForFinished();
        });
        const qulonglong box = waitForWindow(velmap->processId(), "^ERROR\\.\\.\\.$", 60000);
        QVERIFY2(box != 0, "no error box");
        closeErrorBox(*velmap, box, 20000);
        if (QTest::currentTestFailed())
            return;
        const QString errors = QString::fromUtf8(velmap->readAllStandardError());
        const QString path = wine().isEmpty() ? "./images/map.png" : ".\\images\\map.png";
        QVERIFY2(errors.contains("velmap: couldn't load " + path), qPrintable(errors));
    }

    // Started from a prompt or a shortcut in another folder, the player folder's images serve.
    void startedElsewhere()
    {
        if (!QFileInfo::exists(QFileInfo(appPath()).dir().filePath("images/map.png")))
            QSKIP("no images folder beside the program");
        QTemporaryDir dir;
        auto velmap = startProgram(appPath(), {}, dir.path());
        auto stop = qScopeGuard([&] {
            velmap->kill();
            velmap->waitForFinished();
        });
        const qulonglong window = waitForWindow(velmap->processId(), "NOT running", 60000);
        QVERIFY2(window != 0, qPrintable(QString::fromUtf8(velmap->readAllStandardError())));
        QCOMPARE(windowName(window), QString("GTA:SA NOT running?!"));
        QCOMPARE(windowSize(window), QSize(512, 512));
    }

    // The overlay as Windows holds it, read back by a Windows program: layered, transparent to
    // input, topmost and never activated, so that it shows over a windowed game and leaves it
    // every click and the focus.
    void overlayWindowStyles()
    {
        const QString probe = qEnvironmentVariable("VELMAP_WIN_PROBE");
        if (probe.isEmpty())
            QSKIP("VELMAP_WIN_PROBE names the window probe (scripts/wine-tests.sh)");
        Standin game;
        QVERIFY(game.ready());
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("images"));
        QVERIFY(testimages::writeAll(dir.path() + "/images"));
        auto velmap = startProgram(appPath(), {"--overlay"}, dir.path());
        auto stop = qScopeGuard([&] {
            velmap->kill();
            velmap->waitForFinished();
        });
        auto reader = startProgram(probe, {"--wait", "60000", "velmap overlay"});
        QVERIFY(reader->waitForFinished(90000));
        const QString styles = QString::fromUtf8(reader->readAllStandardOutput()).trimmed();
        QVERIFY2(styles.contains("layered=1 transparent=1 topmost=1 noactivate=1 visible=1"),
                 qPrintable(styles + QString::fromUtf8(velmap->readAllStandardError())));
    }

    void userSession()
    {
        Standin game;
        QVERIFY(game.ready());
        auto stopGame = qScopeGuard([&] { game.stop(); });
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("images"));
        QVERIFY(testimages::writeAll(dir.path() + "/images"));
        auto velmap = startProgram(appPath(), {}, dir.path());
        auto stop = qScopeGuard([&] {
            velmap->kill();
            velmap->waitForFinished();
        });
        const qulonglong window = waitForWindow(velmap->processId(), "", 60000);
        QVERIFY(window != 0);
        QCOMPARE(windowSize(window), QSize(512, 512));
        m_window = MapWindow(window);
        // Beside a running game the title says that it was found, and which release.
        QCOMPARE(waitForTitle(window, "GTA:SA found: 1.0 US"), QString("GTA:SA found: 1.0 US"));
        QVERIFY(near(game.player(), 1500, -1000, 20));

        // A grabbed frame: an icon for each item the game still holds, none for the rest.
        const QImage shown = m_window.grabFirstPaint();
        QCOMPARE(shown.size(), QSize(512, 512));
        const QString wrong = m_window.iconsWrong(shown);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        // The map between the icons: the top left quadrant's colour.
        QVERIFY(testimages::near(shown.pixelColor(40, 40), testimages::topLeft, 4));

        for (const CountStep &step : counts) {
            m_window.keys(step.keys);
            QCOMPARE(waitForTitle(m_window.id(), step.title), QString(step.title));
        }
        // The other kinds come back one key at a time.
        for (const char *key : {"1", "2", "3", "4", "5"})
            m_window.keys(key);
        QCOMPARE(waitForTitle(m_window.id(), "oysters visible"), QString("oysters visible"));

        // A left double-click on tag #0 names it and centres on it.
        const gamelink::MapItem tag = at(100, 200);
        m_window.doubleClick(1, tag);
        QCOMPARE(waitForTitle(m_window.id(), "tag #0 at (100/200/10)"),
                 QString("tag #0 at (100/200/10)"));
        m_window.view().centerOn(tag, 0.75f);
        QVERIFY(near(game.player(), 1500, -1000, 20));

        // A right double-click on snapshot #0 asks; Yes puts the player on it, lifted by 0.05.
        const gamelink::MapItem snapshot = at(1000, 1000);
        m_window.doubleClick(3, snapshot);
        m_window.view().centerOn(snapshot, 0.75f);
        const qulonglong question = waitForWindow(velmap->processId(), "^Teleport\\?$");
        QVERIFY(question != 0);
        QCOMPARE(windowName(m_window.id()), QString("snapshot #0 at (1000/1000/10)"));
        xdotool({"windowfocus", "--sync", QString::number(question)});
        xdotool({"key", "y"});
        QTRY_VERIFY2_WITH_TIMEOUT(near(game.player(), 1000, 1000, 10.05f),
                                  qPrintable(text(game.player())), 10000);
        m_window.keys("c");
        QCOMPARE(waitForTitle(m_window.id(), "CJ #0 at (1000/1000/10)"),
                 QString("CJ #0 at (1000/1000/10)"));

        // The game ends; the next key reports it.
        game.stop();
        m_window.keys("q");
        QCOMPARE(waitForTitle(m_window.id(), "GTA:SA NOT running?!"),
                 QString("GTA:SA NOT running?!"));
        QCOMPARE(velmap->state(), QProcess::Running);
    }

    // velmap.exe --sound --no-window plays through waveOut, which Wine hands to PulseAudio: a
    // private server's null sink, recorded. The ticks come at the rule's pitch for each distance.
    // Their spacing is printed, not held: it is the rule's while Wine's mixer gets its turns, and
    // CueSoundTest holds it on Linux, where the same code makes the ticks.
    void proximitySound()
    {
        PulseServer pulse;
        QVERIFY2(pulse.ready(), qPrintable(pulse.log()));
        // The private server's folder stands in for the home; Wine keeps the prefix it was given.
        const QProcessEnvironment env = pulse.env();
        Standin game;
        QVERIFY(game.ready());
        auto stopGame = qScopeGuard([&] { game.stop(); });
        // The basic world's tag 0 is at (100/200/10), the nearest to every place used here.
        const auto moveTo = [&game](float distance) {
            return game.command(QString("move %1 200 10").arg(100.0f + distance));
        };
        QCOMPARE(moveTo(140), QString("ok"));
        QTemporaryDir dir;
        auto velmap = startProgram(appPath(), {"--sound", "--no-window"}, dir.path(), env);
        auto stop = qScopeGuard([&] {
            velmap->kill();
            velmap->waitForFinished();
        });
        QCOMPARE(readLine(*velmap, 30000), QString("velmap: proximity sound on, no window."));

        QVERIFY(pulse.startRecording());
        QElapsedTimer clock;
        clock.start();
        struct Phase
        {
            float distance;
            double from = 0, to = 0;
        };
        Phase phases[] = {{140}, {75}, {20}};
        for (Phase &phase : phases) {
            QCOMPARE(moveTo(phase.distance), QString("ok"));
            phase.from = double(clock.elapsed()) / 1000.0 + 0.5;
            QTest::qWait(phase.distance > 100 ? 5000 : 3500);
            phase.to = double(clock.elapsed()) / 1000.0;
        }
        const double stopped = double(clock.elapsed()) / 1000.0;
        const std::vector<FoundSound> sounds =
            findSoundsEndingAt(pulse.stopRecording(), PulseServer::rate, stopped);
        QVERIFY2(!sounds.empty(), "nothing was heard");
        for (const Phase &phase : phases) {
            const auto rule =
                hunt::CueRule::forDistance(phase.distance, hunt::CueRule::defaultRange);
            const auto [spacing, ticks] = spacingAt(sounds, phase.from, phase.to, rule.pitchHz);
            qInfo("under Wine, %.0f units away: %zu ticks at %.1f Hz, most often %.2f s apart (the "
                  "rule: %.4f s)",
                  double(phase.distance), ticks, rule.pitchHz, spacing, rule.intervalSeconds);
            QString heard;
            for (const FoundSound &sound : sounds)
                heard += QString("%1 s %2 Hz; ")
                             .arg(sound.start, 0, 'f', 3)
                             .arg(sound.pitchHz, 0, 'f', 0);
            QVERIFY2(ticks >= 2, qPrintable(heard));
        }

        // waveOut in stereo: the camera turned by the stand-in puts the tag, west of CJ, to his
        // right and then to his left, and the recording's two channels say so.
        QCOMPARE(moveTo(50), QString("ok"));
        QVERIFY(pulse.startRecording(2));
        clock.restart();
        struct Side
        {
            const char *name;
            int view;
            bool right;
            double from = 0, to = 0;
        };
        Side sides[] = {{"right", 180, true}, {"left", 0, false}};
        for (Side &side : sides) {
            QCOMPARE(game.command(QString("view %1").arg(side.view)), QString("ok"));
            side.from = double(clock.elapsed()) / 1000.0 + 0.8;
            QTest::qWait(3500);
            side.to = double(clock.elapsed()) / 1000.0 - 0.3;
        }
        const double ended = double(clock.elapsed()) / 1000.0;
        const std::vector<std::int16_t> frames = pulse.stopRecording();
        const std::vector<std::int16_t> left = channel(frames, 0), right = channel(frames, 1);
        const double began = ended - double(left.size()) / PulseServer::rate;
        const double pitch = hunt::CueRule::forDistance(50, hunt::CueRule::defaultRange).pitchHz;
        for (const Side &side : sides) {
            std::vector<double> apart;
            for (const FoundSound &sound : findSounds(mixed(frames), PulseServer::rate)) {
                if (sound.start + began < side.from || sound.start + began > side.to ||
                    std::abs(sound.pitchHz - pitch) > 10.0)
                    continue;
                apart.push_back(levelDb(part(right, PulseServer::rate, sound.start, sound.end)) -
                                levelDb(part(left, PulseServer::rate, sound.start, sound.end)));
            }
            std::sort(apart.begin(), apart.end());
            const double median = apart.empty() ? 0.0 : apart[apart.size() / 2];
            qInfo("under Wine, the tag 90 degrees to the %s: %zu ticks, right %+.1f dB over left",
                  side.name, apart.size(), median);
            QVERIFY2(apart.size() >= 2, side.name);
            QVERIFY2(side.right ? median >= 15.0 : median <= -15.0, side.name);
        }
    }
};

QTEST_MAIN(WineAppTest)
#include "WineAppTest.moc"
