// The built program beside the stand-in game, driven as a user would: keys and double-clicks
// through the X server, the question answered on screen, the game's player read back.

#include "tests/app/AppProcess.h"
#include "tests/app/MapWindow.h"
#include "tests/desktop/TestImages.h"
#include "tests/gamelink/StandinProcess.h"
#include "tests/gamesave/TestSave.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace appprocess;
using namespace mapwindow;

namespace {

// velmap on the test display, started in folder.
bool start(QProcess &velmap, const QString &folder, const QStringList &arguments)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    velmap.setProcessEnvironment(env);
    velmap.setWorkingDirectory(folder);
    velmap.start(VELMAP_BINARY, arguments);
    return velmap.waitForStarted();
}

} // namespace

class EndToEndTest : public QObject
{
    Q_OBJECT

    MapWindow m_window;

private slots:
    void userSession()
    {
        StandinProcess game;
        QVERIFY(game.ready());
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("images"));
        QVERIFY(testimages::writeAll(dir.path() + "/images"));
        QProcess velmap;
        QVERIFY(start(velmap, dir.path(), {}));
        auto stop = qScopeGuard([&] {
            velmap.kill();
            velmap.waitForFinished();
        });
        const qulonglong window = waitForWindow(velmap.processId(), "");
        QVERIFY(window != 0);
        QCOMPARE(windowSize(window), QSize(512, 512));
        m_window = MapWindow(window);
        // Beside a running game the title says that it was found, and which release.
        QCOMPARE(waitForTitle(m_window.id(), "GTA:SA found: 1.0 US"),
                 QString("GTA:SA found: 1.0 US"));
        const auto start = game.player();
        QVERIFY(near(start, 1500, -1000, 20));

        // What the screen shows: an icon for each item the game still holds, none for the rest.
        const QImage shown = m_window.grabFirstPaint();
        QCOMPARE(shown.size(), QSize(512, 512));
        const QString wrong = m_window.iconsWrong(shown);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

        m_window.keys("3");
        QCOMPARE(waitForTitle(m_window.id(), "snapshots invisible"),
                 QString("snapshots invisible"));
        m_window.keys("3");
        QCOMPARE(waitForTitle(m_window.id(), "snapshots visible"), QString("snapshots visible"));
        m_window.keys("p");
        QCOMPARE(waitForTitle(m_window.id(), "path invisible."), QString("path invisible."));
        m_window.keys("ctrl+p");
        QCOMPARE(waitForTitle(m_window.id(), "path cleared."), QString("path cleared."));
        QVERIFY(near(game.player(), 1500, -1000, 20));

        m_window.keys("c");
        QCOMPARE(waitForTitle(m_window.id(), "CJ #0 at (1500/-1000/20)"),
                 QString("CJ #0 at (1500/-1000/20)"));
        m_window.view().centerOn(at(1500, -1000), 0.5f);

        // A left double-click on tag #0 names it and centres on it.
        const gamelink::MapItem tag = at(100, 200);
        m_window.doubleClick(1, tag);
        QCOMPARE(waitForTitle(m_window.id(), "tag #0 at (100/200/10)"),
                 QString("tag #0 at (100/200/10)"));
        m_window.view().centerOn(tag, 0.75f);
        QVERIFY(near(game.player(), 1500, -1000, 20));

        // A right double-click on snapshot #0 asks; No leaves the player where he is.
        const gamelink::MapItem snapshot = at(1000, 1000);
        m_window.doubleClick(3, snapshot);
        m_window.view().centerOn(snapshot, 0.75f);
        qulonglong question = waitForWindow(velmap.processId(), "^Teleport\\?$");
        QVERIFY(question != 0);
        QCOMPARE(windowName(m_window.id()), QString("snapshot #0 at (1000/1000/10)"));
        xdotool({"windowfocus", "--sync", QString::number(question)});
        xdotool({"key", "n"});
        QTRY_COMPARE_WITH_TIMEOUT(
            xdotool({"search", "--all", "--onlyvisible", "--pid",
                     QString::number(velmap.processId()), "--name", "^Teleport\\?$"}),
            QString(), 10000);
        QVERIFY2(near(game.player(), 1500, -1000, 20), qPrintable(text(game.player())));

        // Again, and Yes: the player stands on the snapshot, lifted by 0.05.
        m_window.doubleClick(3, snapshot);
        m_window.view().centerOn(snapshot, 0.75f);
        question = waitForWindow(velmap.processId(), "^Teleport\\?$");
        QVERIFY(question != 0);
        xdotool({"windowfocus", "--sync", QString::number(question)});
        xdotool({"key", "y"});
        QTRY_VERIFY2_WITH_TIMEOUT(near(game.player(), 1000, 1000, 10.05f),
                                  qPrintable(text(game.player())), 10000);
        QCOMPARE(waitForTitle(m_window.id(), "snapshot #0 at (1000/1000/10)"),
                 QString("snapshot #0 at (1000/1000/10)"));

        // The player key now finds him there.
        m_window.keys("c");
        QCOMPARE(waitForTitle(m_window.id(), "CJ #0 at (1000/1000/10)"),
                 QString("CJ #0 at (1000/1000/10)"));
        m_window.keys("ctrl+2");
        QCOMPARE(waitForTitle(m_window.id(), "tags highlighted. (3 left)"),
                 QString("tags highlighted. (3 left)"));

        // The game ends; the next key reports it.
        game.kill();
        m_window.keys("q");
        QCOMPARE(waitForTitle(m_window.id(), "GTA:SA NOT running?!"),
                 QString("GTA:SA NOT running?!"));
        QCOMPARE(velmap.state(), QProcess::Running);
    }

    // A save shown with --save: its status, the left counts with the tags it cannot place, a
    // right double-click that names the item and asks nothing, and the map following the file
    // when the game saves again.
    void fromSave()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("images"));
        QVERIFY(testimages::writeAll(dir.path() + "/images"));
        TestSave save;
        save.pickups = {{8 * 500, 8 * -1500, 8 * 5, 1253, 3}};
        save.intStats = {{231, 0}, {232, 1}, {181, 2}};
        save.tagAlphas = {0, 255, 3};
        save.jumps = {{{-10, -20, 0}, {10, 20, 4}, 0}};
        save.progress = 18.7f;
        const QString file = dir.path() + "/GTASAsf3.b";
        const auto write = [&file](const std::vector<std::uint8_t> &bytes) {
            QFile out(file);
            return out.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                   out.write(reinterpret_cast<const char *>(bytes.data()),
                             static_cast<qint64>(bytes.size())) ==
                       static_cast<qint64>(bytes.size());
        };
        QVERIFY(write(save.bytes()));
        QProcess velmap;
        QVERIFY(start(velmap, dir.path(), {"--save", file}));
        auto stop = qScopeGuard([&] {
            velmap.kill();
            velmap.waitForFinished();
        });
        const qulonglong window = waitForWindow(velmap.processId(), "");
        QVERIFY(window != 0);
        m_window = MapWindow(window);
        const QString shown = "from save GTASAsf3.b (saved 2026-12-17 18:04)";
        QCOMPARE(waitForTitle(m_window.id(), shown), shown);

        m_window.keys("ctrl+0");
        const QString left = "left: tags 2 (not placed in a save), snapshots 1, horseshoes 0, "
                             "oysters 0, jumps 1; progress 10.0 %";
        QCOMPARE(waitForTitle(m_window.id(), left), left);

        const gamelink::MapItem snapshot = at(500, -1500);
        m_window.doubleClick(3, snapshot);
        m_window.view().centerOn(snapshot, 0.75f);
        const QString refused = "snapshot #0 at (500/-1500/5); no teleport from a save";
        QCOMPARE(waitForTitle(m_window.id(), refused), refused);
        QCOMPARE(xdotool({"search", "--all", "--onlyvisible", "--pid",
                          QString::number(velmap.processId()), "--name", "^Teleport\\?$"}),
                 QString());

        // The game saves again, the snapshot taken: within two seconds the map has it.
        save.pickups[0].type = 0;
        save.intStats[231] = 1;
        QVERIFY(write(save.bytes()));
        QTest::qWait(2000);
        m_window.keys("ctrl+0");
        const QString after = "left: tags 2 (not placed in a save), snapshots 0, horseshoes 0, "
                              "oysters 0, jumps 1; progress 10.0 %";
        QCOMPARE(waitForTitle(m_window.id(), after), after);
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
        QVERIFY(start(velmap, dir.path(), {"--live-view"}));
        auto stop = qScopeGuard([&] {
            velmap.kill();
            velmap.waitForFinished();
        });
        m_window = MapWindow(waitForWindow(velmap.processId(), ""));
        QVERIFY(m_window.id() != 0);
        auto cjAt = [&](float worldX, float worldY) {
            return pixelsNear(m_window.grab(), testimages::iconColors[0],
                              m_window.pixelOf({0, worldX, worldY}), 7);
        };
        QTRY_VERIFY_WITH_TIMEOUT(cjAt(1500, -1000) > 120, 10000);
        QCOMPARE(game.command("move -1500 1500 0"), std::string("ok"));
        QTRY_VERIFY_WITH_TIMEOUT(cjAt(-1500, 1500) > 120, 10000);
        QCOMPARE(cjAt(1500, -1000), 0);
        QCOMPARE(windowName(m_window.id()), QString("GTA:SA found: 1.0 US"));
    }

    // The program follows the game's situation with live view on: the title says when CJ is
    // inside or the game paused, the marker stays dimmed at the door, and a right double-click
    // names the item and why no teleport is offered, with no question on screen and the game's
    // player where he was.
    void gameSituation()
    {
        StandinProcess game;
        QVERIFY(game.ready());
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("images"));
        QVERIFY(testimages::writeAll(dir.path() + "/images"));
        QProcess velmap;
        QVERIFY(start(velmap, dir.path(), {"--live-view"}));
        auto stop = qScopeGuard([&] {
            velmap.kill();
            velmap.waitForFinished();
        });
        m_window = MapWindow(waitForWindow(velmap.processId(), ""));
        QVERIFY(m_window.id() != 0);
        QCOMPARE(waitForTitle(m_window.id(), "GTA:SA found: 1.0 US"),
                 QString("GTA:SA found: 1.0 US"));
        const QString inside = "CJ is inside: shown where he went in.";
        QCOMPARE(game.command("area 3"), std::string("ok"));
        QCOMPARE(game.command("move -400 -2600 1020"), std::string("ok"));
        QCOMPARE(waitForTitle(m_window.id(), inside), inside);
        const QPoint door = m_window.pixelOf({0, 1500, -1000});
        const QColor cj = testimages::iconColors[0];
        // Half of CJ's colour over the map's there.
        const QColor dimmed((cj.red() + testimages::bottomRight.red()) / 2,
                            (cj.green() + testimages::bottomRight.green()) / 2,
                            (cj.blue() + testimages::bottomRight.blue()) / 2);
        QTRY_VERIFY_WITH_TIMEOUT(pixelsNear(m_window.grab(), dimmed, door, 7) > 150, 5000);
        QCOMPARE(pixelsNear(m_window.grab(), cj, door, 7), 0);
        QCOMPARE(pixelsNear(m_window.grab(), cj, m_window.pixelOf({0, -400, -2600}), 7), 0);

        const gamelink::MapItem snapshot = at(1000, 1000);
        m_window.doubleClick(3, snapshot);
        m_window.view().centerOn(snapshot, 0.75f);
        // The answer, and why, beside it.
        const QString refused =
            "snapshot #0 at (1000/1000/10); no teleport while CJ is inside · " + inside;
        QCOMPARE(waitForTitle(m_window.id(), refused), refused);
        QTest::qWait(1000);
        QCOMPARE(xdotool({"search", "--all", "--onlyvisible", "--pid",
                          QString::number(velmap.processId()), "--name", "^Teleport\\?$"}),
                 QString());
        QVERIFY2(near(game.player(), -400, -2600, 1020), qPrintable(text(game.player())));

        QCOMPARE(game.command("move 1500 -1000 20"), std::string("ok"));
        QCOMPARE(game.command("area 0"), std::string("ok"));
        // Back: told so, not that the game was found, which reads as if it had been lost.
        QCOMPARE(waitForTitle(m_window.id(), "CJ is outside again."),
                 QString("CJ is outside again."));
        QCOMPARE(game.command("pause user"), std::string("ok"));
        QCOMPARE(waitForTitle(m_window.id(), "game paused."), QString("game paused."));
        QCOMPARE(game.command("pause off"), std::string("ok"));
        QCOMPARE(waitForTitle(m_window.id(), "game running again."),
                 QString("game running again."));
    }

    // The demo pauses once, early, as a player would: with live view the title says so while
    // it lasts. velmap is up before the demo starts, so that a slow start can't miss it.
    void demoPauses()
    {
        QProcess velmap;
        QVERIFY(start(velmap, VELMAP_SOURCE_DIR, {"--live-view"}));
        auto stop = qScopeGuard([&] {
            velmap.kill();
            velmap.waitForFinished();
        });
        m_window = MapWindow(waitForWindow(velmap.processId(), ""));
        QVERIFY(m_window.id() != 0);
        QCOMPARE(waitForTitle(m_window.id(), "GTA:SA NOT running?!"),
                 QString("GTA:SA NOT running?!"));
        StandinProcess game({"--scenario", "demo"});
        QVERIFY(game.ready());
        QCOMPARE(waitForTitle(m_window.id(), "game paused.", 20000), QString("game paused."));
        QCOMPARE(waitForTitle(m_window.id(), "game running again."),
                 QString("game running again."));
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
        QVERIFY(
            start(velmap, VELMAP_SOURCE_DIR, live ? QStringList{"--live-view"} : QStringList{}));
        auto stop = qScopeGuard([&] {
            velmap.kill();
            velmap.waitForFinished();
        });
        m_window = MapWindow(waitForWindow(velmap.processId(), ""));
        QVERIFY(m_window.id() != 0);
        QCOMPARE(waitForTitle(m_window.id(), "GTA:SA found: 1.0 US"),
                 QString("GTA:SA found: 1.0 US"));
        auto shown = [&] { return m_window.grab(); };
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
