/*
 * These tests feed Trail one GameLink tick at a time and check the list of points it records.
 * Positions come in world units and are stored in map units, world / 6000 going by the expected
 * values. The newest point comes first. A tick adds a point only when the player is far enough
 * from the newest point, or when the list is empty. Ticks while the game is not running add
 * nothing. The list holds at most 512 points, and clear empties it so the next tick starts over.
 */
#include "mapview/Trail.h"

#include "LinkFixture.h"

#include <QTest>
#include <cmath>

using gamelink::PathPoint;
using mapview::Trail;

// PathPoint must be a metatype to serve as a QTest data column.
Q_DECLARE_METATYPE(PathPoint)

namespace {

// A tick's player position in world units; NotRunning marks a tick while the game is gone.
struct Tick
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    // The defaults let a three-value brace list mean a running tick.
    bool running = true;
};

} // namespace

Q_DECLARE_METATYPE(QList<Tick>)

class TrailTest : public QObject
{
    Q_OBJECT

private slots:
    void update_data()
    {
        QTest::addColumn<QList<Tick>>("ticks");
        QTest::addColumn<int>("count");
        QTest::addColumn<PathPoint>("newest"); // map units
        const float nan = std::nanf("");
        QTest::newRow("first tick takes any point")
            << QList<Tick>{{-2999, 2999, 7}} << 1
            << PathPoint{-2999 / 6000.f, 2999 / 6000.f, 7 / 6000.f};
        // 60 / 6000 gives the 0.01 of the single point; repeating the same position adds nothing.
        QTest::newRow("standing still") << QList<Tick>{{60, 60, 0}, {60, 60, 0}, {60, 60, 0}} << 1
                                        << PathPoint{0.01f, 0.01f, 0};
        // A step of (6, 6) is exactly at the threshold and is not enough, while 12.6 along x, or
        // 0.0021 map units, in the next row is.
        QTest::newRow("threshold exactly met")
            << QList<Tick>{{0, 0, 0}, {6, 6, 0}} << 1 << PathPoint{0, 0, 0};
        QTest::newRow("0.0021 beyond")
            << QList<Tick>{{0, 0, 0}, {12.6f, 0, 0}} << 2 << PathPoint{12.6f / 6000, 0, 0};
        // Only x and y count toward the distance; 900 units of height alone add no point.
        QTest::newRow("height alone")
            << QList<Tick>{{0, 0, 0}, {0, 0, 900}} << 1 << PathPoint{0, 0, 0};
        // Any comparison with NaN is false, so a NaN position never passes the threshold.
        QTest::newRow("NaN is not far enough")
            << QList<Tick>{{0, 0, 0}, {nan, 0, 0}} << 1 << PathPoint{0, 0, 0};
        // 7 is too near 0, but 13 is measured from the newest point, 0, not from 7, so it is
        // added.
        QTest::newRow("slow walk counts from the newest point")
            << QList<Tick>{{0, 0, 0}, {7, 0, 0}, {13, 0, 0}} << 2 << PathPoint{13.f / 6000, 0, 0};
        QTest::newRow("game gone: nothing recorded")
            << QList<Tick>{{0, 0, 0}, {600, 0, 0, false}} << 1 << PathPoint{0, 0, 0};
    }
    void update()
    {
        QFETCH(QList<Tick>, ticks);
        QFETCH(PathPoint, newest);
        LinkFixture fixture;
        gamelink::GameLink link(std::move(fixture.memory));
        Trail trail;
        for (const Tick &tick : ticks) {
            fixture.movePlayer(tick.x, tick.y, tick.z);
            // The attach result is set on every tick, so a tick with the game gone sits between
            // normal ones.
            fixture.image->setAttachResult(tick.running ? gamelink::AttachResult::Attached
                                                        : gamelink::AttachResult::NotRunning);
            trail.update(link);
        }
        QTEST(int(trail.points().size()), "count");
        // front() is the newest point, the last one added.
        QCOMPARE(trail.points().front(), newest);
    }

    void capacityDropsTheOldest()
    {
        LinkFixture fixture;
        gamelink::GameLink link(std::move(fixture.memory));
        Trail trail;
        // This makes 513 ticks, 20 world units apart, each far enough for a point. With room for
        // 512, the point at x = 0 is dropped and the one at 20 is the oldest left.
        for (int i = 0; i <= 512; ++i) {
            fixture.movePlayer(float(i) * 20, 0, 0);
            trail.update(link);
        }
        QCOMPARE(trail.points().size(), 512);
        QCOMPARE(trail.points().front().x, 512 * 20 / 6000.f);
        QCOMPARE(trail.points().back().x, 20 / 6000.f);
    }

    void clearThenNextTickStartsAfresh()
    {
        LinkFixture fixture;
        gamelink::GameLink link(std::move(fixture.memory));
        Trail trail;
        fixture.movePlayer(0, 0, 0);
        trail.update(link);
        fixture.movePlayer(600, 0, 0);
        trail.update(link);
        trail.clear();
        QVERIFY(trail.isEmpty());
        // Standing still right after a clear still gives the first point.
        trail.update(link);
        QCOMPARE(trail.points().size(), 1);
        QCOMPARE(trail.points().front().x, 0.1f);
    }
};

QTEST_APPLESS_MAIN(TrailTest)
#include "TrailTest.moc"
