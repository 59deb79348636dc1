// The built program beside the stand-in game, driven as a user would: keys and double-clicks
// through the X server, the question answered on screen, the game's player read back.

#include "AppProcess.h"
#include "gamelink/MapItem.h"
#include "mapview/View.h"
#include "tests/gamelink/StandinProcess.h"
#include "tests/mapview/TestImages.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

using namespace appprocess;

namespace {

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

struct WorldItem
{
    int kind;
    float x, y; // world units
};

// What the basic scenario lists, and records it holds but does not list.
const WorldItem listed[] = {
    {0, 1500, -1000}, {2, 1000, 1000},  {2, 500, -1500},  {3, -2000, 500}, {3, 1500, 2000},
    {1, 100, 200},    {1, 2000, -2500}, {5, -2000, 1000}, {5, 2500, 2500},
};
const WorldItem unlisted[] = {{2, -1000, -1000}, {1, -1200, 800}, {5, 500, 500}};

int pixelsNear(const QImage &frame, QColor color, QPoint centre, int radius)
{
    int count = 0;
    for (int y = centre.y() - radius; y <= centre.y() + radius; ++y)
        for (int x = centre.x() - radius; x <= centre.x() + radius; ++x)
            if (frame.rect().contains(x, y) && testimages::near(frame.pixelColor(x, y), color, 4))
                ++count;
    return count;
}

QString text(const std::array<float, 3> &p)
{
    return QString("%1 %2 %3").arg(p[0]).arg(p[1]).arg(p[2]);
}

} // namespace

class EndToEndTest : public QObject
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

private slots:
    void userSession()
    {
        StandinProcess game;
        QVERIFY(game.ready());
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("images"));
        QVERIFY(testimages::writeAll(dir.path() + "/images"));
        QProcess velmap;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        velmap.setProcessEnvironment(env);
        velmap.setWorkingDirectory(dir.path());
        velmap.start(VELMAP_BINARY, {});
        QVERIFY(velmap.waitForStarted());
        auto stop = qScopeGuard([&] {
            velmap.kill();
            velmap.waitForFinished();
        });
        m_window = waitForWindow(velmap.processId(), "");
        QVERIFY(m_window != 0);
        QCOMPARE(windowSize(m_window), QSize(512, 512));
        m_origin = windowPosition(m_window);
        // Beside a running game the title says that it was found, and which release.
        QCOMPARE(waitForTitle(m_window, "GTA:SA found: 1.0 US"), QString("GTA:SA found: 1.0 US"));
        const auto start = game.player();
        QVERIFY(near(start, 1500, -1000, 20));

        // What the screen shows: an icon for each item the game still holds, none for the rest.
        // The window may be mapped before its first paint has reached the screen.
        QImage shown;
        const QPoint player = m_view.mapToPixel(1500 / 6000.0f, -1000 / 6000.0f, 512).toPoint();
        for (int attempt = 0; attempt < 100; ++attempt) {
            shown = QGuiApplication::primaryScreen()->grabWindow(WId(m_window)).toImage();
            if (pixelsNear(shown, testimages::iconColors[0], player, 7) > 150)
                break;
            QTest::qWait(100);
        }
        QCOMPARE(shown.size(), QSize(512, 512));
        for (const WorldItem &item : listed) {
            const QPoint p = m_view.mapToPixel(item.x / 6000.0f, item.y / 6000.0f, 512).toPoint();
            QVERIFY2(
                pixelsNear(shown, testimages::iconColors[std::size_t(item.kind)], p, 7) > 150,
                qPrintable(QString("kind %1 at %2/%3").arg(item.kind).arg(item.x).arg(item.y)));
        }
        for (const WorldItem &item : unlisted) {
            const QPoint p = m_view.mapToPixel(item.x / 6000.0f, item.y / 6000.0f, 512).toPoint();
            QCOMPARE(pixelsNear(shown, testimages::iconColors[std::size_t(item.kind)], p, 7), 0);
        }

        keys("3");
        QCOMPARE(waitForTitle(m_window, "snapshots invisible"), QString("snapshots invisible"));
        keys("3");
        QCOMPARE(waitForTitle(m_window, "snapshots visible"), QString("snapshots visible"));
        keys("p");
        QCOMPARE(waitForTitle(m_window, "path invisible."), QString("path invisible."));
        keys("ctrl+p");
        QCOMPARE(waitForTitle(m_window, "path cleared."), QString("path cleared."));
        QVERIFY(near(game.player(), 1500, -1000, 20));

        keys("c");
        QCOMPARE(waitForTitle(m_window, "CJ #0 at (1500/-1000/20)"),
                 QString("CJ #0 at (1500/-1000/20)"));
        m_view.centerOn(at(1500, -1000), 0.5f);

        // A left double-click on tag #0 names it and centres on it.
        const gamelink::MapItem tag = at(100, 200);
        doubleClick(1, tag);
        QCOMPARE(waitForTitle(m_window, "tag #0 at (100/200/10)"),
                 QString("tag #0 at (100/200/10)"));
        m_view.centerOn(tag, 0.75f);
        QVERIFY(near(game.player(), 1500, -1000, 20));

        // A right double-click on snapshot #0 asks; No leaves the player where he is.
        const gamelink::MapItem snapshot = at(1000, 1000);
        doubleClick(3, snapshot);
        m_view.centerOn(snapshot, 0.75f);
        qulonglong question = waitForWindow(velmap.processId(), "^Teleport\\?$");
        QVERIFY(question != 0);
        QCOMPARE(windowName(m_window), QString("snapshot #0 at (1000/1000/10)"));
        xdotool({"windowfocus", "--sync", QString::number(question)});
        xdotool({"key", "n"});
        QTRY_COMPARE_WITH_TIMEOUT(
            xdotool({"search", "--all", "--onlyvisible", "--pid",
                     QString::number(velmap.processId()), "--name", "^Teleport\\?$"}),
            QString(), 10000);
        QVERIFY2(near(game.player(), 1500, -1000, 20), qPrintable(text(game.player())));

        // Again, and Yes: the player stands on the snapshot, lifted by 0.05.
        doubleClick(3, snapshot);
        m_view.centerOn(snapshot, 0.75f);
        question = waitForWindow(velmap.processId(), "^Teleport\\?$");
        QVERIFY(question != 0);
        xdotool({"windowfocus", "--sync", QString::number(question)});
        xdotool({"key", "y"});
        QTRY_VERIFY2_WITH_TIMEOUT(near(game.player(), 1000, 1000, 10.05f),
                                  qPrintable(text(game.player())), 10000);
        QCOMPARE(waitForTitle(m_window, "snapshot #0 at (1000/1000/10)"),
                 QString("snapshot #0 at (1000/1000/10)"));

        // The player key now finds him there.
        keys("c");
        QCOMPARE(waitForTitle(m_window, "CJ #0 at (1000/1000/10)"),
                 QString("CJ #0 at (1000/1000/10)"));
        keys("ctrl+2");
        QCOMPARE(waitForTitle(m_window, "tags highlighted. (3 left)"),
                 QString("tags highlighted. (3 left)"));

        // The game ends; the next key reports it.
        game.kill();
        keys("q");
        QCOMPARE(waitForTitle(m_window, "GTA:SA NOT running?!"), QString("GTA:SA NOT running?!"));
        QCOMPARE(velmap.state(), QProcess::Running);
    }

    // Started with --live-view, as the demo is: the player drives and the screen shows him at
    // his new place without a key press.
    void liveViewOption()
    {
        StandinProcess game;
        QVERIFY(game.ready());
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("images"));
        QVERIFY(testimages::writeAll(dir.path() + "/images"));
        QProcess velmap;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        velmap.setProcessEnvironment(env);
        velmap.setWorkingDirectory(dir.path());
        velmap.start(VELMAP_BINARY, {"--live-view"});
        QVERIFY(velmap.waitForStarted());
        auto stop = qScopeGuard([&] {
            velmap.kill();
            velmap.waitForFinished();
        });
        m_window = waitForWindow(velmap.processId(), "");
        QVERIFY(m_window != 0);
        const mapview::View view;
        auto cjAt = [&](float worldX, float worldY) {
            const QImage shown =
                QGuiApplication::primaryScreen()->grabWindow(WId(m_window)).toImage();
            const QPoint p = view.mapToPixel(worldX / 6000.0f, worldY / 6000.0f, 512).toPoint();
            return pixelsNear(shown, testimages::iconColors[0], p, 7);
        };
        QTRY_VERIFY_WITH_TIMEOUT(cjAt(1500, -1000) > 120, 10000);
        QCOMPARE(game.command("move -1500 1500 0"), std::string("ok"));
        QTRY_VERIFY_WITH_TIMEOUT(cjAt(-1500, 1500) > 120, 10000);
        QCOMPARE(cjAt(1500, -1000), 0);
        QCOMPARE(windowName(m_window), QString("GTA:SA found: 1.0 US"));
    }

    // As scripts/run.sh starts it: the demo game, velmap with --live-view in the source folder
    // with the project's images. The picture changes while nobody touches a key.
    void demoMovesByItself_data()
    {
        QTest::addColumn<bool>("live");
        QTest::newRow("live view") << true;
        QTest::newRow("without it, the picture of the start stays") << false;
    }
    void demoMovesByItself()
    {
        QFETCH(bool, live);
        StandinProcess game({"--scenario", "demo"});
        QVERIFY(game.ready());
        QProcess velmap;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        velmap.setProcessEnvironment(env);
        velmap.setWorkingDirectory(VELMAP_SOURCE_DIR);
        velmap.start(VELMAP_BINARY, live ? QStringList{"--live-view"} : QStringList{});
        QVERIFY(velmap.waitForStarted());
        auto stop = qScopeGuard([&] {
            velmap.kill();
            velmap.waitForFinished();
        });
        m_window = waitForWindow(velmap.processId(), "");
        QVERIFY(m_window != 0);
        QCOMPARE(waitForTitle(m_window, "GTA:SA found: 1.0 US"), QString("GTA:SA found: 1.0 US"));
        auto shown = [&] {
            return QGuiApplication::primaryScreen()->grabWindow(WId(m_window)).toImage();
        };
        // Past the first paints on the screen.
        QTest::qWait(1000);
        const QImage first = shown();
        if (live) {
            QTRY_VERIFY_WITH_TIMEOUT(shown() != first, 10000);
        } else {
            QTest::qWait(2000);
            QVERIFY(shown() == first);
        }
    }
};

QTEST_MAIN(EndToEndTest)
#include "EndToEndTest.moc"
