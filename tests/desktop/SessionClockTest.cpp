// The session clock on a game held in memory: views of different rates share its looks, a view's
// phase outlasts a look on demand, and a clock nobody asks reads nothing.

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
