// The session clock on a game held in memory: views of different rates share its looks, a view's
// phase outlasts a look on demand, quick looks fall between the whole ones, and a clock nobody
// asks reads nothing.

#include "desktop/SessionClock.h"

#include "session/GameSession.h"
#include "tests/desktop/LinkFixture.h"

#include <QObject>
#include <QTest>

using desktop::SessionClock;

class SessionClockTest : public QObject
{
    Q_OBJECT

private slots:
    // The slow view's looks fall on the quick one's: the game is read once for both.
    void viewsShareLooks()
    {
        LinkFixture fixture;
        session::GameSession game(std::move(fixture.memory));
        SessionClock clock(game);
        QObject quick, slow;
        int quickLooks = 0, slowLooks = 0;
        clock.ask(&quick, 100, [&](const auto &looked) {
            QVERIFY(looked.snapshot->found());
            ++quickLooks;
        });
        clock.ask(&slow, 500, [&](const auto &) { ++slowLooks; });
        QCOMPARE(clock.tickMs(), 100);
        QTRY_VERIFY_WITH_TIMEOUT(slowLooks >= 2, 5000);
        QVERIFY2(quickLooks >= 8, qPrintable(QString::number(quickLooks)));
        QCOMPARE(clock.refreshes(), long(quickLooks));

        // The quick view gone, the clock slows to the other's rate.
        clock.release(&quick);
        QCOMPARE(clock.tickMs(), 500);
        QVERIFY(!clock.asks(&quick));
        QCOMPARE(clock.intervalMs(&quick), -1);
    }

    // A view that takes quick looks gets a whole one within its time, its own or one that
    // another view or a look on demand had: alone, two looks in three are quick; beside a view
    // that reads whole twice as slowly, every other look is.
    void quickLooksFallBetweenWholeOnes()
    {
        LinkFixture fixture;
        gamelink::MemoryImage &image = *fixture.image;
        session::GameSession game(std::move(fixture.memory));
        SessionClock clock(game);
        QObject overlay, map;
        int overlayLooks = 0, mapLooks = 0;
        clock.ask(
            &overlay, 100, [&](const auto &) { ++overlayLooks; }, false, 300);
        QTRY_VERIFY_WITH_TIMEOUT(overlayLooks >= 6, 5000);
        long whole = clock.refreshes() - clock.playerLooks();
        QVERIFY2(clock.playerLooks() >= 2 && whole >= 1 && clock.playerLooks() <= 2 * whole + 2,
                 qPrintable(QString("%1 whole, %2 quick").arg(whole).arg(clock.playerLooks())));

        // A whole look on demand counts: the next tick's is quick.
        clock.refreshNow();
        const long quickBefore = clock.playerLooks();
        const int looksBefore = overlayLooks;
        QTRY_VERIFY(overlayLooks > looksBefore);
        QCOMPARE(clock.playerLooks(), quickBefore + 1);

        clock.ask(&map, 200, [&](const auto &looked) {
            QVERIFY(looked.snapshot->found());
            ++mapLooks;
        });
        const long refreshesBefore = clock.refreshes();
        const long quickWithMap = clock.playerLooks();
        QTRY_VERIFY_WITH_TIMEOUT(mapLooks >= 6, 5000);
        // A late tick of a loaded machine may read whole where a quick look was due; the
        // overlay never asks for a whole look the map's do not give it.
        const long looks = clock.refreshes() - refreshesBefore;
        const long quick = clock.playerLooks() - quickWithMap;
        QVERIFY2(quick >= looks / 3 && looks - quick <= mapLooks + 1,
                 qPrintable(QString("%1 looks, %2 quick, %3 of the map's")
                                .arg(looks)
                                .arg(quick)
                                .arg(mapLooks)));

        // With the game gone the quick looks read whole, and find it gone.
        image.setAttachResult(gamelink::AttachResult::NotRunning);
        QTRY_VERIFY(!game.snapshot()->found());
    }

    // A look on demand reaches every listener but moves nobody's next tick, and asking again
    // at the same interval keeps the phase.
    void lookNowKeepsThePhase()
    {
        LinkFixture fixture;
        session::GameSession game(std::move(fixture.memory));
        SessionClock clock(game);
        QObject view;
        int looks = 0, heard = 0;
        connect(&clock, &SessionClock::refreshed, this, [&heard] { ++heard; });
        clock.ask(&view, 500, [&looks](const auto &) { ++looks; });
        QTest::qWait(200);
        const int before = clock.remainingMs(&view);
        QVERIFY2(before <= 300, qPrintable(QString::number(before)));
        QVERIFY(clock.refreshNow().snapshot->found());
        clock.ask(&view, 500, [&looks](const auto &) { ++looks; });
        QVERIFY(clock.remainingMs(&view) <= before);
        QCOMPARE(looks, 0);
        QCOMPARE(heard, 1);
        QTRY_COMPARE(looks, 1);
        QCOMPARE(heard, 2);
    }

    // Nobody asks: no timer runs and the game is not read.
    void idleReadsNothing()
    {
        LinkFixture fixture;
        session::GameSession game(std::move(fixture.memory));
        SessionClock clock(game);
        QObject view;
        clock.ask(&view, 50, [](const auto &) {});
        clock.release(&view);
        QCOMPARE(clock.tickMs(), -1);
        QTest::qWait(200);
        QCOMPARE(clock.refreshes(), 0L);
    }
};

QTEST_GUILESS_MAIN(SessionClockTest)
#include "SessionClockTest.moc"
