/*
 * Drives GameSession against a LinkFixture's memory image, editing the fixture's game block
 * between refreshes and checking what each Refreshed result reports. A refresh yields a new
 * snapshot plus a change saying what differs from the snapshot before. refreshPlayer moves only CJ
 * and the situation, leaving items, counts and trail for the next whole refresh. Snapshots handed
 * out earlier keep their contents, teleport refuses in several game states without writing, and
 * snapshot() can be read from another thread during refreshes. QTEST_APPLESS_MAIN runs the slots
 * without creating a Qt application object.
 */
#include "session/GameSession.h"

#include "tests/desktop/LinkFixture.h"

#include <QTest>
#include <thread>

using gamelink::ItemKind;
using gamelink::LinkStatus;
using session::GameSession;
using Block = std::span<std::uint8_t>;

class GameSessionTest : public QObject
{
    Q_OBJECT

private slots:
    // A change says what differs from the snapshot before, and nothing when nothing does.
    void changesSayWhatMoved()
    {
        LinkFixture fixture;
        GameSession game(std::move(fixture.memory));
        const GameSession::Refreshed first = game.refresh();
        QVERIFY(first.snapshot->found());
        // The first look makes the link itself a change. Every item but one counts as come, and
        // the trail gets its first point.
        QVERIFY(first.change.link);
        QCOMPARE(first.change.come.size(), first.snapshot->items().size() - 1);
        QCOMPARE(first.change.trail.added, 1u);

        const GameSession::Refreshed still = game.refresh();
        QVERIFY(still.change.empty());
        // With nothing different the sequence number stays put, so seq only advances when a
        // refresh changes something.
        QCOMPARE(still.snapshot->seq, first.snapshot->seq);

        fixture.edit([](Block b) { QVERIFY(scenario::Scenario::collect(b, ItemKind::Tag, 0)); });
        // A move of 100 in x from the fixture's start at 1500 is far enough for one new trail
        // point and no break.
        fixture.movePlayer(1600.0f, -1000.0f, 20.0f);
        const GameSession::Refreshed moved = game.refresh();
        QCOMPARE(moved.snapshot->seq, first.snapshot->seq + 1);
        QVERIFY(moved.change.player);
        QVERIFY(!moved.change.link);
        QCOMPARE(moved.change.gone.size(), 1u);
        QCOMPARE(moved.change.gone.front().kind, ItemKind::Tag);
        QVERIFY(moved.change.come.empty());
        QCOMPARE(moved.change.trail.added, 1u);
        QVERIFY(!moved.change.trail.breaks);
        // The first snapshot is as it was: a view that still holds it draws what it saw.
        QCOMPARE(first.snapshot->trail->size(), 1u);
        QCOMPARE(first.snapshot->player().x, 1500.0f);

        // Once the game can no longer be attached, the link changes, the trail is cleared, and
        // every item but one of the last snapshot is reported gone.
        fixture.image->setAttachResult(gamelink::AttachResult::NotRunning);
        const GameSession::Refreshed gone = game.refresh();
        QVERIFY(gone.change.link);
        QVERIFY(gone.change.trail.cleared);
        QCOMPARE(gone.change.gone.size(), moved.snapshot->items().size() - 1);
        QVERIFY(gone.snapshot->trail->isEmpty());
    }

    // A quick look moves CJ and the situation and nothing else: the items, the counts and the
    // trail are the snapshot's before; a game gone meanwhile is found gone by the whole
    // refresh it gives way to.
    void playerLooksMoveOnlyThePlayer()
    {
        LinkFixture fixture;
        GameSession game(std::move(fixture.memory));
        const GameSession::Refreshed first = game.refresh();
        fixture.edit([](Block b) {
            QVERIFY(scenario::Scenario::collect(b, ItemKind::Tag, 0));
            scenario::Scenario::setCameraForward(b, scenario::Scenario::bearing(90.0f));
        });
        fixture.movePlayer(1600.0f, -1000.0f, 20.0f);
        // The camera turn changes the situation and the move changes CJ, so seq advances by one.
        // Items, counts and trail are still those of the snapshot before.
        const GameSession::Refreshed quick = game.refreshPlayer();
        QCOMPARE(quick.snapshot->player().x, 1600.0f);
        QCOMPARE(quick.snapshot->seq, first.snapshot->seq + 1);
        QVERIFY(quick.change.player);
        QVERIFY(quick.change.situation);
        QVERIFY(quick.change.gone.empty() && quick.change.come.empty() && !quick.change.link);
        QVERIFY(quick.change.trail.empty());
        QCOMPARE(quick.snapshot->items().size(), first.snapshot->items().size());
        QCOMPARE(quick.snapshot->trail, first.snapshot->trail);
        QCOMPARE(quick.snapshot->situation().counts, first.snapshot->situation().counts);
        // A second quick look with nothing new reports no change at all.
        QVERIFY(game.refreshPlayer().change.empty());

        // The collected tag and the 100-unit move, held back by the quick look, are reported by
        // the next whole refresh.
        const GameSession::Refreshed whole = game.refresh();
        QCOMPARE(whole.change.gone.size(), 1u);
        QCOMPARE(whole.change.trail.added, 1u);

        game.clearTrail();
        // A clear is still reported by a quick look, even though the quick look adds no point.
        QVERIFY(game.refreshPlayer().change.trail.cleared);

        fixture.image->setAttachResult(gamelink::AttachResult::NotRunning);
        // A quick look still notices the game gone: the link changed, nothing was found, and there
        // are no items.
        const GameSession::Refreshed gone = game.refreshPlayer();
        QVERIFY(!gone.snapshot->found());
        QVERIFY(gone.change.link);
        QVERIFY(gone.snapshot->items().empty());
    }

    // Going in breaks the line at once; coming out elsewhere starts a new piece.
    void breaksAreChanges()
    {
        LinkFixture fixture;
        GameSession game(std::move(fixture.memory));
        game.refresh();
        fixture.edit([](Block b) { scenario::Scenario::setArea(b, 3); });
        // Entering an interior (area 3) reports the break at once and marks it pending for the
        // next point.
        const GameSession::Refreshed inside = game.refresh();
        QVERIFY(inside.change.trail.breaks);
        QVERIFY(inside.snapshot->trail->breakPending());
        QVERIFY(inside.change.situation);
        fixture.edit([](Block b) { scenario::Scenario::setArea(b, 0); });
        fixture.movePlayer(2500.0f, 0.0f, 0.0f);
        // Coming out 2500 units away adds one point and reports the break. The newest point then
        // has no line to the older one.
        const GameSession::Refreshed out = game.refresh();
        QVERIFY(out.change.trail.breaks);
        QCOMPARE(out.change.trail.added, 1u);
        QVERIFY(!out.snapshot->trail->joinsOlder(0));
        // A look that leaves the trail alone says nothing of it.
        fixture.movePlayer(2600.0f, 0.0f, 0.0f);
        QVERIFY(game.refresh(false).change.trail.empty());
    }

    // Out again within a step of where he went in: no new point, and the line goes on from
    // there; the snapshot of the break keeps its break.
    void comingOutWhereHeWentInJoinsTheLine()
    {
        LinkFixture fixture;
        GameSession game(std::move(fixture.memory));
        game.refresh();
        fixture.edit([](Block b) { scenario::Scenario::setArea(b, 3); });
        const GameSession::Refreshed inside = game.refresh();
        QVERIFY(inside.snapshot->trail->breakPending());
        // Staying inside reports no trail change, because the break was already reported.
        QVERIFY(game.refresh().change.trail.empty());
        fixture.edit([](Block b) { scenario::Scenario::setArea(b, 0); });
        // Coming out at the same position adds no point and uses up the pending break, so the line
        // goes on. The older inside snapshot still shows its break pending.
        const GameSession::Refreshed out = game.refresh();
        QVERIFY(out.change.trail.breaks);
        QCOMPARE(out.change.trail.added, 0u);
        QVERIFY(!out.snapshot->trail->breakPending());
        QCOMPARE(out.snapshot->trail->size(), 1u);
        QVERIFY(inside.snapshot->trail->breakPending());
        QVERIFY(game.refresh().change.empty());
    }

    // The situation refuses without writing; the game's own refusal counts the same.
    void teleportRefusals_data()
    {
        // Each row gives the situation set before the refresh, the expected teleport outcome and
        // the link status reported with it. Only the plain playing row expects Done.
        QTest::addColumn<std::function<void(Block)>>("situation");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("status");
        using Set = std::function<void(Block)>;
        const int refused = int(GameSession::TeleportOutcome::Refused);
        QTest::newRow("playing") << Set([](Block) {}) << int(GameSession::TeleportOutcome::Done)
                                 << int(LinkStatus::Ok);
        QTest::newRow("inside") << Set([](Block b) { scenario::Scenario::setArea(b, 3); })
                                << refused << int(LinkStatus::PlayerInside);
        QTest::newRow("paused") << Set([](Block b) {
            scenario::Scenario::setPause(b, true, false);
        }) << refused << int(LinkStatus::GamePaused);
        QTest::newRow("menu") << Set([](Block b) { scenario::Scenario::setMenu(b, true); })
                              << refused << int(LinkStatus::GamePaused);
        QTest::newRow("cutscene") << Set([](Block b) {
            scenario::Scenario::setSceneRunning(b, true);
        }) << refused << int(LinkStatus::CutsceneRunning);
    }
    void teleportRefusals()
    {
        QFETCH(std::function<void(Block)>, situation);
        LinkFixture fixture;
        GameSession game(std::move(fixture.memory));
        fixture.edit(situation);
        const session::SnapshotPtr shot = game.refresh().snapshot;
        // The target is the snapshot's last item. The player's world position is kept so a refusal
        // can be checked to have written nothing.
        const gamelink::MapItem target = shot->items().back();
        const auto before = fixture.playerWorld();
        const GameSession::Teleported done = game.teleport(target);
        QTEST(int(done.outcome), "outcome");
        QTEST(int(done.status), "status");
        // A Done teleport may move CJ, so only refusals are compared with the kept position.
        if (done.outcome != GameSession::TeleportOutcome::Done)
            QCOMPARE(fixture.playerWorld(), before);
        // CJ is never a destination.
        QCOMPARE(int(game.teleport(shot->player()).outcome),
                 int(GameSession::TeleportOutcome::Refused));
    }

    // Another thread may hold and read snapshots while the session refreshes.
    void snapshotsAreReadFromAnotherThread()
    {
        LinkFixture fixture;
        GameSession game(std::move(fixture.memory));
        // Only done is atomic. ordered and reads are written by the reader thread alone and read
        // after join, which orders those writes before the checks.
        std::atomic<bool> done{false};
        bool ordered = true;
        int reads = 0;
        std::thread reader([&] {
            std::uint64_t last = 0;
            // Each pass holds one snapshot while checking it: seq must never go back, and a
            // non-empty trail must come with a found game.
            do {
                const session::SnapshotPtr shot = game.snapshot();
                // What it holds stays whole while the session moves on.
                ordered = ordered && shot->seq >= last && (shot->trail->isEmpty() || shot->found());
                last = shot->seq;
                ++reads;
            } while (!done);
        });
        // Each 20-unit step adds one trail point, so 200 refreshes leave 200 points.
        for (int i = 0; i < 200; ++i) {
            fixture.movePlayer(float(i) * 20, 0, 0);
            game.refresh();
        }
        done = true;
        reader.join();
        QCOMPARE(game.snapshot()->trail->size(), 200u);
        QVERIFY(reads > 0);
        QVERIFY(ordered);
    }
};

QTEST_APPLESS_MAIN(GameSessionTest)
#include "GameSessionTest.moc"
