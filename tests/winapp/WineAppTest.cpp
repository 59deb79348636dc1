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

#include "gamelink/MapItem.h"
#include "mapview/View.h"
#include "tests/app/AppProcess.h"
#include "tests/mapview/BasicWorld.h"
#include "tests/mapview/TestImages.h"

#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <array>
#include <cmath>
#include <memory>

using namespace appprocess;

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

// Starts program (through Wine when one is given) in folder.
std::unique_ptr<QProcess> startProgram(const QString &program, const QStringList &arguments,
                                       const QString &folder = {})
{
    auto process = std::make_unique<QProcess>();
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

gamelink::MapItem at(float worldX, float worldY)
{
    gamelink::MapItem item;
    item.x = worldX / 6000.0f;
    item.y = worldY / 6000.0f;
    return item;
}

bool near(const std::array<float, 3> &p, float x, float y, float z)
{
    return std::abs(p[0] - x) < 1e-3f && std::abs(p[1] - y) < 1e-3f && std::abs(p[2] - z) < 1e-3f;
}

QString text(const std::array<float, 3> &p)
{
    return QString("%1 %2 %3").arg(p[0]).arg(p[1]).arg(p[2]);
}

int pixelsNear(const QImage &frame, QColor color, QPoint centre, int radius)
{
    int count = 0;
    for (int y = centre.y() - radius; y <= centre.y() + radius; ++y)
        for (int x = centre.x() - radius; x <= centre.x() + radius; ++x)
            if (frame.rect().contains(x, y) && testimages::near(frame.pixelColor(x, y), color, 4))
                ++count;
    return count;
}

QPoint pixelOf(const basicworld::WorldItem &item, const mapview::View &view)
{
    return view.mapToPixel(item.x / 6000.0f, item.y / 6000.0f, 512).toPoint();
}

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

} // namespace

class WineAppTest : public QObject
{
    Q_OBJECT

private:
    qulonglong m_window = 0;
    QPoint m_origin;
    // The view the program should hold, followed step by step to know where icons are.
    mapview::View m_view;

    void keys(const QString &keys)
    {
        xdotool({"windowfocus", "--sync", QString::number(m_window)});
        xdotool({"key", "--delay", "50", keys});
    }

    void doubleClick(int button, const gamelink::MapItem &item)
    {
        const QPoint p = m_view.mapToPixel(item.x, item.y, 512).toPoint() + m_origin;
        xdotool({"mousemove", "--sync", QString::number(p.x()), QString::number(p.y()), "click",
                 "--repeat", "2", "--delay", "60", QString::number(button)});
    }

    QImage grab(qulonglong window)
    {
        return QGuiApplication::primaryScreen()->grabWindow(WId(window)).toImage();
    }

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
            QString command = QStringList{appPath(), arguments.join(' ')}.join(' ');
            if (!wine().isEmpty())
                command = wine() + " cmd /c Z:" + QString(appPath()).replace('/', '\\') + ' ' +
                          arguments.join(' ');
            process = startProgram("script", {"-qec", command, "/dev/null"});
        } else {
            process = startProgram(appPath(), arguments);
        }
        QVERIFY(process->waitForFinished(30000));
        QCOMPARE(process->exitCode(), 0);
        QString out = QString::fromUtf8(process->readAllStandardOutput());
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

    void missingImage()
    {
        QTemporaryDir dir;
        auto velmap = startProgram(appPath(), {}, dir.path());
        auto stop = qScopeGuard([&] {
            velmap->kill();
            velmap->waitForFinished();
        });
        const qulonglong box = waitForWindow(velmap->processId(), "^ERROR\\.\\.\\.$", 60000);
        QVERIFY2(box != 0, "no error box");
        QCOMPARE(windowName(box), QString("ERROR..."));
        QVERIFY(windowSize(box).width() < 512);
        xdotool({"windowfocus", "--sync", QString::number(box)});
        xdotool({"key", "Return"});
        QVERIFY(velmap->waitForFinished(20000));
        QCOMPARE(velmap->exitStatus(), QProcess::NormalExit);
        QCOMPARE(velmap->exitCode(), 0);
        const QString errors = QString::fromUtf8(velmap->readAllStandardError());
        const QString path = wine().isEmpty() ? "./images/map.png" : ".\\images\\map.png";
        QVERIFY2(errors.contains("velmap: couldn't load " + path), qPrintable(errors));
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
        m_window = waitForWindow(velmap->processId(), "", 60000);
        QVERIFY(m_window != 0);
        QCOMPARE(windowSize(m_window), QSize(512, 512));
        m_origin = windowPosition(m_window);
        // Beside a running game the map sets no status of its own: the program's name shows.
        QCOMPARE(windowName(m_window), QString("velmap"));
        QVERIFY(near(game.player(), 1500, -1000, 20));

        // A grabbed frame: an icon for each item the game still holds, none for the rest. The
        // window may be mapped before its first paint has reached the screen.
        QImage shown;
        const QPoint player = pixelOf(basicworld::listed[0], m_view);
        for (int attempt = 0; attempt < 100; ++attempt) {
            shown = grab(m_window);
            if (pixelsNear(shown, testimages::iconColors[0], player, 7) > 150)
                break;
            QTest::qWait(100);
        }
        QCOMPARE(shown.size(), QSize(512, 512));
        for (const basicworld::WorldItem &item : basicworld::listed) {
            QVERIFY2(
                pixelsNear(shown, testimages::iconColors[std::size_t(item.kind)],
                           pixelOf(item, m_view), 7) > 150,
                qPrintable(QString("kind %1 at %2/%3").arg(item.kind).arg(item.x).arg(item.y)));
        }
        for (const basicworld::WorldItem &item : basicworld::unlisted) {
            QCOMPARE(pixelsNear(shown, testimages::iconColors[std::size_t(item.kind)],
                                pixelOf(item, m_view), 7),
                     0);
        }
        // The map between the icons: the top left quadrant's colour.
        QVERIFY(testimages::near(shown.pixelColor(40, 40), testimages::topLeft, 4));

        for (const CountStep &step : counts) {
            keys(step.keys);
            QCOMPARE(waitForTitle(m_window, step.title), QString(step.title));
        }
        // The other kinds come back one key at a time.
        for (const char *key : {"1", "2", "3", "4", "5"})
            keys(key);
        QCOMPARE(waitForTitle(m_window, "oysters visible"), QString("oysters visible"));

        // A left double-click on tag #0 names it and centres on it.
        const gamelink::MapItem tag = at(100, 200);
        doubleClick(1, tag);
        QCOMPARE(waitForTitle(m_window, "tag #0 at (100/200/10)"),
                 QString("tag #0 at (100/200/10)"));
        m_view.centerOn(tag, 0.75f);
        QVERIFY(near(game.player(), 1500, -1000, 20));

        // A right double-click on snapshot #0 asks; Yes puts the player on it, lifted by 0.05.
        const gamelink::MapItem snapshot = at(1000, 1000);
        doubleClick(3, snapshot);
        m_view.centerOn(snapshot, 0.75f);
        const qulonglong question = waitForWindow(velmap->processId(), "^Teleport\\?$");
        QVERIFY(question != 0);
        QCOMPARE(windowName(m_window), QString("snapshot #0 at (1000/1000/10)"));
        xdotool({"windowfocus", "--sync", QString::number(question)});
        xdotool({"key", "y"});
        QTRY_VERIFY2_WITH_TIMEOUT(near(game.player(), 1000, 1000, 10.05f),
                                  qPrintable(text(game.player())), 10000);
        keys("c");
        QCOMPARE(waitForTitle(m_window, "CJ #0 at (1000/1000/10)"),
                 QString("CJ #0 at (1000/1000/10)"));

        // The game ends; the next key reports it.
        game.stop();
        keys("q");
        QCOMPARE(waitForTitle(m_window, "GTA:SA NOT running?!"), QString("GTA:SA NOT running?!"));
        QCOMPARE(velmap->state(), QProcess::Running);
    }
};

QTEST_MAIN(WineAppTest)
#include "WineAppTest.moc"
