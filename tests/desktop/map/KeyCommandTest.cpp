// The hunting keys on a game link over a memory image: the titles, which item N names, and what
// Ctrl+0 counts. No window: the keys' rules live in plain classes.

#include "desktop/map/KeyCommand.h"

#include "desktop/SessionClock.h"
#include "desktop/map/MapState.h"
#include "session/GameSession.h"
#include "tests/desktop/LinkFixture.h"

#include <QTest>

using desktop::KeyCommand;
using desktop::MapState;
using gamelink::AttachResult;

namespace {

// The player at world (0, 0). Pickups are stored in eighths of a world unit.
//   snapshot #0 at (-100, 200), 223.6 away; snapshot #1 collected at (10, 10)
//   horseshoe #0 at (0, -500), 500 away
//   tag #0 at (300, 400), 500 away; tag #1 sprayed at (5, 5); tag #2 at (-400, -300), 500 away
//   jump #0 at (2000, 0); jump #1 done at (1, 1)
scenario::Scenario nearScenario()
{
    scenario::Scenario s;
    s.player = {0.0f, 0.0f, 0.0f};
    s.pickups = {{-800, 1600, 40, gamelink::layout::modelSnapshot, 3},
                 {80, 80, 0, gamelink::layout::modelSnapshot, 2},
                 {0, -4000, 80, gamelink::layout::modelHorseshoe, 3}};
    // Distances are measured in three dimensions: the horseshoe and both tags lie at the same
    // height, so that they tie.
    s.tags = {{300.0f, 400.0f, 10.0f, 0.0f, 0, false},
              {5.0f, 5.0f, 0.0f, 0.0f, 255, false},
              {-400.0f, -300.0f, 10.0f, 0.0f, 0, false}};
    s.jumps = {{2000.0f, 0.0f, 3.0f, 0}, {1.0f, 1.0f, 0.0f, 1}};
    return s;
}

struct Run
{
    std::unique_ptr<session::GameSession> link;
    std::unique_ptr<desktop::SessionClock> clock;
    gamelink::MemoryImage *image = nullptr;
    // Apart, so that the state's reference to them outlives the move out of start().
    std::unique_ptr<desktop::HuntChoices> choices = std::make_unique<desktop::HuntChoices>();
    MapState state{512, *choices};
};

Run start(const scenario::Scenario &s, AttachResult attach = AttachResult::Attached)
{
    LinkFixture fixture(s);
    Run run;
    run.image = fixture.image;
    run.link = std::make_unique<session::GameSession>(std::move(fixture.memory));
    run.clock = std::make_unique<desktop::SessionClock>(*run.link);
    run.image->setAttachResult(attach);
    return run;
}

QString press(Run &run, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    return KeyCommand::apply(run.state, *run.clock, key, modifiers).value_or("(none)");
}

} // namespace

class KeyCommandTest : public QObject
{
    Q_OBJECT

private slots:
    void toggles_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("on");
        QTest::addColumn<QString>("off");
        QTest::newRow("L") << int(Qt::Key_L) << int(Qt::NoModifier) << "live view on."
                           << "live view off.";
        QTest::newRow("F") << int(Qt::Key_F) << int(Qt::NoModifier) << "following CJ."
                           << "not following CJ.";
        QTest::newRow("B") << int(Qt::Key_B) << int(Qt::NoModifier) << "proximity sound on."
                           << "proximity sound off.";
        QTest::newRow("ctrl shift L")
            << int(Qt::Key_L) << int(Qt::ControlModifier | Qt::ShiftModifier) << "live view on."
            << "live view off.";
    }
    void toggles()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        Run run = start(nearScenario());
        const auto mods = Qt::KeyboardModifiers(modifiers);
        QVERIFY(!run.choices->liveView());
        QVERIFY(!run.choices->following());
        QVERIFY(!run.choices->sound());
        QTEST(press(run, key, mods), "on");
        QCOMPARE(run.choices->liveView(), key == Qt::Key_L);
        QCOMPARE(run.choices->following(), key == Qt::Key_F);
        QCOMPARE(run.choices->sound(), key == Qt::Key_B);
        QTEST(press(run, key, mods), "off");
        QVERIFY(!run.choices->liveView());
        QVERIFY(!run.choices->following());
        QVERIFY(!run.choices->sound());
        // Neither touches the flags or the view, nor reads the game.
        QCOMPARE(run.state.flags(), MapState::initialFlags);
        QCOMPARE(run.state.view().scale(), 1.0f);
        QCOMPARE(run.image->attachCount(), 1);
    }

    void nearest_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<bool>("running");
        QTest::addColumn<QString>("title");
        QTest::addColumn<float>("worldX"); // where the view is centred afterwards
        QTest::addColumn<float>("worldY");
        QTest::newRow("nearest of the shown kinds")
            << 0x13f << true << "snapshot #0 at (-100/200/5), 223 m away" << -100.0f << 200.0f;
        QTest::newRow("hidden kind passed over: the tie goes to the earlier item")
            << (0x13f & ~0x4) << true << "horseshoe #0 at (0/-500/10), 500 m away" << 0.0f
            << -500.0f;
        QTest::newRow("tie among tags")
            << 0x2 << true << "tag #0 at (300/400/10), 500 m away" << 300.0f << 400.0f;
        QTest::newRow("only jumps")
            << 0x20 << true << "jump #0 at (2000/0/3), 2000 m away" << 2000.0f << 0.0f;
        QTest::newRow("only the player shown: nothing left")
            << 0x101 << true << "nothing left to find." << 600.0f << -600.0f;
        QTest::newRow("oysters: none left")
            << 0x10 << true << "nothing left to find." << 600.0f << -600.0f;
        QTest::newRow("not running") << 0x13f << false << "(none)" << 600.0f << -600.0f;
    }
    void nearest()
    {
        QFETCH(int, flags);
        QFETCH(bool, running);
        QFETCH(float, worldX);
        QFETCH(float, worldY);
        Run run =
            start(nearScenario(), running ? AttachResult::Attached : AttachResult::NotRunning);
        // A zoomed view somewhere else; N keeps the scale.
        run.state.view().setView(-0.1f, -0.1f, 0.25f);
        run.state.setFlags(flags);
        QTEST(press(run, Qt::Key_N), "title");
        QCOMPARE(run.state.flags(), flags);
        QCOMPARE(run.state.view().scale(), 0.25f);
        QCOMPARE(run.state.view().centerX(), -(worldX / 6000.0f));
        QCOMPARE(run.state.view().centerY(), worldY / 6000.0f);
    }

    // The distance is the player's, read by N's own refresh: he has moved since the last one.
    void nearestFromWhereThePlayerNowStands()
    {
        LinkFixture fixture(nearScenario());
        session::GameSession link(std::move(fixture.memory));
        desktop::SessionClock clock(link);
        fixture.movePlayer(2000.0f, 30.0f, 0.0f);
        desktop::HuntChoices choices;
        MapState state(512, choices);
        QCOMPARE(KeyCommand::apply(state, clock, Qt::Key_N, Qt::NoModifier).value_or(""),
                 QString("jump #0 at (2000/0/3), 30 m away"));
    }

    // The game runs but has not shown its player yet: C and N say so and leave the view.
    void unreadPlayer_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("C") << int(Qt::Key_C);
        QTest::newRow("N") << int(Qt::Key_N);
    }
    void unreadPlayer()
    {
        QFETCH(int, key);
        scenario::Scenario s = nearScenario();
        s.playerNull = true;
        Run run = start(s);
        run.state.view().setView(-0.1f, -0.1f, 0.25f);
        QCOMPARE(press(run, key), QString("CJ not found yet: load a game"));
        QCOMPARE(run.state.view().centerX(), -0.1f);
        QCOMPARE(run.state.view().centerY(), -0.1f);
        QCOMPARE(run.state.view().scale(), 0.25f);
    }

    void leftCounts_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("running");
        QTest::addColumn<QString>("title");
        const QString counts =
            "left: tags 2, snapshots 2, horseshoes 2, oysters 1, jumps 2; progress 50.0 %";
        QTest::newRow("all shown") << 0x13f << int(Qt::ControlModifier) << true << counts;
        QTest::newRow("whatever is shown") << 0x2 << int(Qt::ControlModifier) << true << counts;
        QTest::newRow("ctrl alt") << 0x13f << int(Qt::ControlModifier | Qt::AltModifier) << true
                                  << counts;
        QTest::newRow("0 alone names nothing") << 0x13f << int(Qt::NoModifier) << true << "(none)";
        QTest::newRow("not running") << 0x13f << int(Qt::ControlModifier) << false << "(none)";
    }
    void leftCounts()
    {
        QFETCH(int, flags);
        QFETCH(int, modifiers);
        QFETCH(bool, running);
        // Two of each, one oyster, and one collected record of each kind that is not listed.
        scenario::Scenario s;
        s.player = {100.0f, 100.0f, 0.0f};
        s.pickups = {{800, 0, 0, gamelink::layout::modelSnapshot, 3},
                     {1600, 0, 0, gamelink::layout::modelSnapshot, 20},
                     {2400, 0, 0, gamelink::layout::modelSnapshot, 2},
                     {0, 800, 0, gamelink::layout::modelHorseshoe, 3},
                     {0, 1600, 0, gamelink::layout::modelHorseshoe, 3},
                     {0, -800, 0, gamelink::layout::modelOyster, 3}};
        s.tags = {{10.0f, 0.0f, 0.0f, 0.0f, 0, false},
                  {20.0f, 0.0f, 0.0f, 0.0f, 255, false},
                  {30.0f, 0.0f, 0.0f, 0.0f, 100, false}};
        s.jumps = {{0.0f, 10.0f, 0.0f, 0}, {0.0f, 20.0f, 0.0f, 1}, {0.0f, 30.0f, 0.0f, 0}};
        s.progress = 93.5f; // the game shows half of 187
        Run run = start(s);
        run.state.setFlags(flags);
        // The count is of the list the key's own refresh makes.
        run.image->setAttachResult(running ? AttachResult::Attached : AttachResult::NotRunning);
        QTEST(press(run, Qt::Key_0, Qt::KeyboardModifiers(modifiers)), "title");
        QCOMPARE(run.state.flags(), flags);
        QCOMPARE(run.state.view().scale(), 1.0f);
    }

    // Ctrl+0 beside a game early in the story, or one whose counts disagree with its tables:
    // the locked items and the game's own count are named after their kind's count.
    void leftCountsBesideTheGame_data()
    {
        QTest::addColumn<int>("cities");
        QTest::addColumn<int>("snapshotTotal"); // the game's stat; 0 leaves the derived one
        QTest::addColumn<QString>("title");
        QTest::newRow("every city open")
            << 2 << 0 << "left: tags 2, snapshots 3, horseshoes 1, oysters 0, jumps 2";
        QTest::newRow("Las Venturas closed")
            << 1 << 0
            << "left: tags 2, snapshots 3 (1 locked), horseshoes 1, oysters 0, "
               "jumps 2 (1 locked)";
        QTest::newRow("San Fierro closed too")
            << 0 << 0
            << "left: tags 2 (1 locked), snapshots 3 (2 locked), "
               "horseshoes 1, oysters 0, jumps 2 (1 locked)";
        QTest::newRow("the game counts more snapshots")
            << 2 << 50
            << "left: tags 2, snapshots 3 (the game counts 1 of 50), horseshoes 1, "
               "oysters 0, jumps 2";
    }
    void leftCountsBesideTheGame()
    {
        QFETCH(int, cities);
        QFETCH(int, snapshotTotal);
        // World units: Los Santos at (100, -100) and (500, -1500); Las Venturas at (2000, 2000)
        // and (2500, 2500); San Fierro at (-2000, 0) and (-2400, -200).
        scenario::Scenario s;
        s.player = {100.0f, -100.0f, 0.0f};
        s.pickups = {{800, -800, 0, gamelink::layout::modelSnapshot, 3},
                     {16000, 16000, 0, gamelink::layout::modelSnapshot, 3},
                     {-16000, 0, 0, gamelink::layout::modelSnapshot, 3},
                     {4000, -12000, 0, gamelink::layout::modelSnapshot, 2},
                     {4000, -12000, 0, gamelink::layout::modelHorseshoe, 3}};
        s.tags = {{100.0f, -100.0f, 0.0f, 0.0f, 0, false}, {-2000.0f, 0.0f, 0.0f, 0.0f, 0, false}};
        s.jumps = {{2500.0f, 2500.0f, 0.0f, 0}, {500.0f, -1500.0f, 0.0f, 0}};
        s.cities = cities;
        if (snapshotTotal > 0)
            s.stats[gamelink::layout::statSnapshotsTotal] = snapshotTotal;
        Run run = start(s);
        const QString title = press(run, Qt::Key_0, Qt::ControlModifier);
        // Whatever the game shows for its progress comes last.
        QVERIFY2(title.contains("; progress "), qPrintable(title));
        QTEST(title.section("; progress ", 0, 0), "title");
    }
};

QTEST_MAIN(KeyCommandTest)
#include "KeyCommandTest.moc"
