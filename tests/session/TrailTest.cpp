/*
 * Checks when GameSession's trail takes a point and where its line breaks, by moving the fixture's
 * player tick by tick and reading the final snapshot's trail. Points are held newest first.
 * joinsOlder(i) says whether point i is drawn joined to the next older one, and breakPending says
 * the next point starts a new piece. Data-driven slots feed lists of Tick or Moment values,
 * declared as metatypes so QTest can carry them. One slot drives Trail directly to check that a
 * break follows its point as the oldest drop out.
 */
#include "session/Trail.h"

#include "session/GameSession.h"
#include "tests/desktop/LinkFixture.h"

#include <QTest>
#include <cmath>

using gamelink::PathPoint;
using session::GameSession;
using session::Trail;

Q_DECLARE_METATYPE(PathPoint)

namespace {

// A tick's player position in world units; NotRunning marks a tick while the game is gone.
struct Tick
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    // When false, the tick sets the fixture to report the game as not running before refreshing.
    bool running = true;
};

// A tick in the game's situation: where the game holds CJ (world units) and what it is doing.
struct Moment
{
    float x = 0.0f;
    float y = 0.0f;
    // Written into the game block as the area. In these rows 0 is outdoors and every other value
    // used counts as indoors.
    std::int32_t area = 0;
    bool paused = false;
    bool menu = false;
    bool scene = false;
};

} // namespace

Q_DECLARE_METATYPE(QList<Tick>)
Q_DECLARE_METATYPE(QList<Moment>)

class TrailTest : public QObject
{
    Q_OBJECT

private slots:
    void update_data()
    {
        QTest::addColumn<QList<Tick>>("ticks");
        QTest::addColumn<int>("count");
        QTest::addColumn<PathPoint>("newest"); // world units
        const float nan = std::nanf("");
        QTest::newRow("first tick takes any point")
            << QList<Tick>{{-2999, 2999, 7}} << 1 << PathPoint{-2999, 2999, 7};
        QTest::newRow("standing still")
            << QList<Tick>{{60, 60, 0}, {60, 60, 0}, {60, 60, 0}} << 1 << PathPoint{60, 60, 0};
        // A new point needs more than one step from the newest point, measured in x and y only.
        // (6, 6) is about 8.49 away and adds none, 12.6 along x adds one, and 900 in height adds
        // none.
        QTest::newRow("threshold exactly met")
            << QList<Tick>{{0, 0, 0}, {6, 6, 0}} << 1 << PathPoint{0, 0, 0};
        QTest::newRow("0.0021 beyond")
            << QList<Tick>{{0, 0, 0}, {12.6f, 0, 0}} << 2 << PathPoint{12.6f, 0, 0};
        QTest::newRow("height alone")
            << QList<Tick>{{0, 0, 0}, {0, 0, 900}} << 1 << PathPoint{0, 0, 0};
        // Comparisons with NaN are false, so a NaN position never passes the distance check.
        QTest::newRow("NaN is not far enough")
            << QList<Tick>{{0, 0, 0}, {nan, 0, 0}} << 1 << PathPoint{0, 0, 0};
        // 7 is too short from 0. 13 is measured from the newest point, still 0 rather than 7, so
        // it is taken.
        QTest::newRow("slow walk counts from the newest point")
            << QList<Tick>{{0, 0, 0}, {7, 0, 0}, {13, 0, 0}} << 2 << PathPoint{13.f, 0, 0};
        // Losing the game empties the trail. When it comes back, its first tick takes a point
        // wherever CJ is.
        QTest::newRow("game gone: the trail goes with it")
            << QList<Tick>{{0, 0, 0}, {600, 0, 0, false}} << 0 << PathPoint{};
        QTest::newRow("game back: a fresh trail")
            << QList<Tick>{{0, 0, 0}, {600, 0, 0, false}, {900, 0, 0}} << 1 << PathPoint{900, 0, 0};
    }
    void update()
    {
        QFETCH(QList<Tick>, ticks);
        QFETCH(PathPoint, newest);
        LinkFixture fixture;
        GameSession game(std::move(fixture.memory));
        for (const Tick &tick : ticks) {
            fixture.movePlayer(tick.x, tick.y, tick.z);
            // The attach result is set before each refresh, so a tick with running false is seen
            // as the game gone.
            fixture.image->setAttachResult(tick.running ? gamelink::AttachResult::Attached
                                                        : gamelink::AttachResult::NotRunning);
            game.refresh();
        }
        const Trail &trail = *game.snapshot()->trail;
        QTEST(int(trail.points().size()), "count");
        // Only the newest point is compared with the row, and an empty trail has none to compare.
        if (!trail.isEmpty())
            QCOMPARE(trail.points().front(), newest);
    }

    // Indoors, paused, in the menu or a cutscene no point is taken. Where CJ comes out of an
    // interior or a scene, the line breaks: no line joins the door to where he comes out.
    void situations_data()
    {
        QTest::addColumn<QList<Moment>>("moments");
        QTest::addColumn<QList<float>>("xs");     // the points' x, newest first, world units
        QTest::addColumn<QList<int>>("unjoined"); // points with no line to the older one
        QTest::addColumn<bool>("pending");        // the next point will start a new piece
        QTest::newRow("indoors: no point, the next one apart")
            << QList<Moment>{{0, 0}, {600, 0}, {900, 900, 3}, {950, 1200, 3}}
            << QList<float>{600, 0} << QList<int>{} << true;
        // Newest first, the points are 3100, 3000, 600 and 0. Index 1 (3000) has no line to 600,
        // where he went in.
        QTest::newRow("out elsewhere: the line breaks")
            << QList<Moment>{{0, 0}, {600, 0}, {900, 900, 3}, {3000, 0}, {3100, 0}}
            << QList<float>{3100, 3000, 600, 0} << QList<int>{1} << false;
        // Coming out at 603 is within a step of the 600 point where he went in, so no point is
        // added and the line runs from 600 to 700 unbroken.
        QTest::newRow("out at the door: the line goes on")
            << QList<Moment>{{0, 0}, {600, 0}, {900, 900, 5}, {603, 0}, {700, 0}}
            << QList<float>{700, 600, 0} << QList<int>{} << false;
        // Neither interior nor the pause between them adds a point. Coming out at -2000 leaves
        // that point, index 0, unjoined to the first point at 0.
        QTest::newRow("in, paused outside, in again, then out far off")
            << QList<Moment>{{0, 0}, {900, 0, 1}, {900, 0, 0, true}, {900, 0, 2}, {-2000, 0}}
            << QList<float>{-2000, 0} << QList<int>{0} << false;
        QTest::newRow("paused: no point, the line goes on")
            << QList<Moment>{{0, 0}, {600, 0, 0, true}, {700, 0}} << QList<float>{700, 0}
            << QList<int>{} << false;
        QTest::newRow("menu: no point, the line goes on")
            << QList<Moment>{{0, 0}, {600, 0, 0, false, true}, {700, 0}} << QList<float>{700, 0}
            << QList<int>{} << false;
        QTest::newRow("a cutscene moved him: the line breaks")
            << QList<Moment>{{0, 0}, {600, 0, 0, false, false, true}, {2500, 0}}
            << QList<float>{2500, 0} << QList<int>{0} << false;
        // Area 7 at (1500, -1500) counts as indoors, so nothing is taken there and the break stays
        // pending.
        QTest::newRow("the game shows the interior's space: nothing taken there")
            << QList<Moment>{{0, 0}, {1500, -1500, 7}, {1500, -1500, 7}} << QList<float>{0}
            << QList<int>{} << true;
    }
    void situations()
    {
        QFETCH(QList<Moment>, moments);
        QFETCH(QList<float>, xs);
        QFETCH(QList<int>, unjoined);
        LinkFixture fixture;
        GameSession game(std::move(fixture.memory));
        for (const Moment &m : moments) {
            fixture.movePlayer(m.x, m.y, 0);
            fixture.edit([&m](std::span<std::uint8_t> block) {
                scenario::Scenario::setArea(block, m.area);
                scenario::Scenario::setPause(block, m.paused, false);
                scenario::Scenario::setMenu(block, m.menu);
                scenario::Scenario::setSceneRunning(block, m.scene);
            });
            game.refresh();
        }
        const Trail &trail = *game.snapshot()->trail;
        QList<float> taken;
        QList<int> breaks;
        // The oldest point has nothing older, so breaks are only looked for up to the second
        // oldest.
        for (std::size_t i = 0; i < trail.points().size(); ++i) {
            taken.append(trail.points()[i].x);
            if (i + 1 < trail.points().size() && !trail.joinsOlder(i))
                breaks.append(int(i));
        }
        QCOMPARE(taken, xs);
        QCOMPARE(breaks, unjoined);
        QTEST(trail.breakPending(), "pending");
    }

    // The break stays with its point while the oldest ones drop out, and a clear forgets it.
    void breakMovesWithItsPoint()
    {
        Trail trail;
        // Records capacity + 50 points, 20 apart, so the 50 oldest drop out. The break set just
        // before point 100 (x 2000) must still sit on that point after the shift.
        const int last = int(Trail::capacity) + 49;
        for (int i = 0; i <= last; ++i) {
            if (i == 100)
                trail.breakLine();
            QVERIFY(trail.record({float(i) * 20, 0, 0}));
        }
        QCOMPARE(trail.points().size(), Trail::capacity);
        // Only the point at x 2000 fails to join its older neighbour.
        for (std::size_t i = 0; i + 1 < trail.points().size(); ++i)
            QVERIFY2(trail.joinsOlder(i) == (trail.points()[i].x != 2000.0f),
                     qPrintable(QString::number(i)));
        trail.clear();
        QVERIFY(trail.record({0, 0, 0}));
        trail.breakLine();
        QVERIFY(trail.breakPending());
        // A clear drops a pending break along with the points.
        trail.clear();
        QVERIFY(!trail.breakPending());
        QVERIFY(trail.record({0, 0, 0}));
        QVERIFY(trail.record({20, 0, 0}));
        QVERIFY(trail.joinsOlder(0));
        QVERIFY(!trail.joinsOlder(1)); // the oldest has nothing older
    }

    void capacityDropsTheOldest()
    {
        LinkFixture fixture;
        GameSession game(std::move(fixture.memory));
        // 513 moves of 20 leave 512 points: the first, at 0, drops out, the newest is at 10240 and
        // the oldest at 20.
        for (int i = 0; i <= 512; ++i) {
            fixture.movePlayer(float(i) * 20, 0, 0);
            game.refresh();
        }
        const Trail &trail = *game.snapshot()->trail;
        QCOMPARE(trail.points().size(), 512u);
        QCOMPARE(trail.points().front().x, 512 * 20.0f);
        QCOMPARE(trail.points().back().x, 20.0f);
    }

    void clearThenNextTickStartsAfresh()
    {
        LinkFixture fixture;
        GameSession game(std::move(fixture.memory));
        fixture.movePlayer(0, 0, 0);
        game.refresh();
        fixture.movePlayer(600, 0, 0);
        game.refresh();
        game.clearTrail();
        QVERIFY(game.snapshot()->trail->isEmpty());
        // Standing still right after a clear still gives the first point, and the change says
        // the trail was cleared.
        const GameSession::Refreshed next = game.refresh();
        QVERIFY(next.change.trail.cleared);
        QCOMPARE(next.change.trail.added, 1u);
        // The clear left CJ at 600, so that position becomes the fresh first point without any
        // move.
        QCOMPARE(next.snapshot->trail->points().size(), 1u);
        QCOMPARE(next.snapshot->trail->points().front().x, 600.0f);
    }
};

QTEST_APPLESS_MAIN(TrailTest)
#include "TrailTest.moc"
