// The minimap's rule, world points to the overlay's pixels: turned with the camera, scaled by
// the range, and what lies beyond the disc brought to its rim.

#include "desktop/overlay/OverlayProjection.h"

#include "gamelink/GameLayout.h"
#include "gamelink/ItemKind.h"

#include <QTest>
#include <cmath>
#include <optional>

using desktop::OverlayProjection;
using gamelink::ItemKind;
using gamelink::MapItem;

Q_DECLARE_METATYPE(std::optional<double>)

namespace {

constexpr gamelink::KindSet allKinds = gamelink::KindSet::all();

MapItem item(ItemKind kind, double worldX, double worldY, bool locked = false)
{
    MapItem m;
    m.kind = kind;
    m.x = static_cast<float>(worldX);
    m.y = static_cast<float>(worldY);
    m.locked = locked;
    return m;
}

bool near(QPointF a, QPointF b)
{
    return std::abs(a.x() - b.x()) < 0.05 && std::abs(a.y() - b.y()) < 0.05;
}

} // namespace

class OverlayProjectionTest : public QObject
{
    Q_OBJECT

private slots:
    // CJ at (1000, -500); a 256 disc spans 300 world units, so 100 m is 85.3 px.
    void turnsWithTheView_data()
    {
        QTest::addColumn<std::optional<double>>("view");
        QTest::addColumn<double>("dx");
        QTest::addColumn<double>("dy");
        QTest::addColumn<QPointF>("pixel");
        const double d = 100.0 * 256 / 300;
        QTest::newRow("no view: north up")
            << std::optional<double>() << 0.0 << 100.0 << QPointF(128, 128 - d);
        QTest::newRow("looking north: north above")
            << std::optional(0.0) << 0.0 << 100.0 << QPointF(128, 128 - d);
        QTest::newRow("looking east: north to the left")
            << std::optional(90.0) << 0.0 << 100.0 << QPointF(128 - d, 128);
        QTest::newRow("looking east: east above")
            << std::optional(90.0) << 100.0 << 0.0 << QPointF(128, 128 - d);
        QTest::newRow("looking south: north below")
            << std::optional(180.0) << 0.0 << 100.0 << QPointF(128, 128 + d);
        QTest::newRow("looking west: north to the right")
            << std::optional(270.0) << 0.0 << 100.0 << QPointF(128 + d, 128);
        const double half = 100.0 / std::sqrt(2.0);
        QTest::newRow("looking north-east: north-east above")
            << std::optional(45.0) << half << half << QPointF(128, 128 - d);
        QTest::newRow("looking north: south-west lower left")
            << std::optional(0.0) << -half << -half
            << QPointF(128 - d / std::sqrt(2.0), 128 + d / std::sqrt(2.0));
        QTest::newRow("CJ himself at the centre")
            << std::optional(123.0) << 0.0 << 0.0 << QPointF(128, 128);
    }
    void turnsWithTheView()
    {
        QFETCH(std::optional<double>, view);
        QFETCH(double, dx);
        QFETCH(double, dy);
        QFETCH(QPointF, pixel);
        const OverlayProjection rule(256, 300, view, 1000, -500);
        QVERIFY2(near(rule.toPixel(1000 + dx, -500 + dy), pixel),
                 qPrintable(QStringLiteral("%1, %2")
                                .arg(rule.toPixel(1000 + dx, -500 + dy).x())
                                .arg(rule.toPixel(1000 + dx, -500 + dy).y())));
        QCOMPARE(rule.northUp(), !view.has_value());
    }

    // CJ's pointer and the rim arrows: a bearing as the overlay shows it.
    void screenAngle_data()
    {
        QTest::addColumn<std::optional<double>>("view");
        QTest::addColumn<double>("bearing");
        QTest::addColumn<double>("angle");
        QTest::newRow("facing where the camera looks") << std::optional(90.0) << 90.0 << 0.0;
        QTest::newRow("facing north, looking east") << std::optional(90.0) << 0.0 << 270.0;
        QTest::newRow("facing east, looking west") << std::optional(270.0) << 90.0 << 180.0;
        QTest::newRow("no view") << std::optional<double>() << 200.0 << 200.0;
        QTest::newRow("across north") << std::optional(350.0) << 10.0 << 20.0;
    }
    void screenAngle()
    {
        QFETCH(std::optional<double>, view);
        QFETCH(double, bearing);
        QFETCH(double, angle);
        QCOMPARE(OverlayProjection(256, 300, view, 0, 0).screenAngle(bearing), angle);
    }

    // Within the disc an item is drawn where it is; beyond, on the rim in its direction.
    void marksInsideAndOnTheRim()
    {
        // 200 px across 200 world units: a pixel a unit; the rim 10 px in, at 90.
        const OverlayProjection rule(200, 200, std::optional(90.0), 0, 0);
        const std::vector<MapItem> items{
            item(ItemKind::CJ, 0, 0),
            item(ItemKind::Tag, 0, 50),         // 50 m north: 50 px left of CJ
            item(ItemKind::Oyster, 0, 95),      // within the disc, not within the inset
            item(ItemKind::Snapshot, 0, -1000), // far south: on the rim to the right
            item(ItemKind::Horseshoe, 30, 40),  // inside, but its kind not shown
            item(ItemKind::Jump, 600, 0, true), // locked and beyond: no arrow
            item(ItemKind::Jump, -50, 0, true), // locked within: drawn
        };
        const gamelink::KindSet flags = gamelink::KindSet::all().without(ItemKind::Horseshoe);
        const auto marks = rule.marks(items, flags, std::nullopt, 10);
        QCOMPARE(marks.size(), std::size_t(4));
        QCOMPARE(marks[0].index, std::size_t(1));
        QVERIFY(!marks[0].onRim);
        QVERIFY(near(marks[0].at, QPointF(50, 100)));
        QCOMPARE(marks[0].angle, 270.0);
        QCOMPARE(marks[1].index, std::size_t(2));
        QVERIFY(marks[1].onRim);
        QVERIFY(near(marks[1].at, QPointF(10, 100)));
        QCOMPARE(marks[2].index, std::size_t(3));
        QVERIFY(marks[2].onRim);
        QVERIFY(near(marks[2].at, QPointF(190, 100)));
        QCOMPARE(marks[2].angle, 90.0);
        QCOMPARE(marks[3].index, std::size_t(6));
        QVERIFY(!marks[3].onRim);
        QVERIFY(near(marks[3].at, QPointF(100, 150)));
    }

    // The nearest few beyond the disc get an arrow; the route's next stop one wherever it lies.
    void nearestArrowsAndTheNextStop()
    {
        const OverlayProjection rule(256, 300, std::nullopt, 0, 0);
        std::vector<MapItem> items{item(ItemKind::CJ, 0, 0)};
        // More tags east of CJ than get arrows, at 400, 500, ... m, then the next stop far west.
        for (int k = 0; k < int(OverlayProjection::rimArrows) + 4; ++k)
            items.push_back(item(ItemKind::Tag, 400 + 100 * k, 0));
        items.push_back(item(ItemKind::Oyster, -3000, 0));
        const std::size_t next = items.size() - 1;
        const auto withStop = rule.marks(items, allKinds, next, 8);
        QCOMPARE(withStop.size(), OverlayProjection::rimArrows + 1);
        for (std::size_t k = 0; k < OverlayProjection::rimArrows; ++k)
            QCOMPARE(withStop[k].index, k + 1);
        QCOMPARE(withStop.back().index, next);
        QVERIFY(withStop.back().onRim);
        QCOMPARE(withStop.back().angle, 270.0);
        QVERIFY(near(withStop.back().at, QPointF(8, 128)));
        const auto without = rule.marks(items, allKinds, std::nullopt, 8);
        QCOMPARE(without.size(), OverlayProjection::rimArrows);
        QCOMPARE(without.back().index, OverlayProjection::rimArrows);
    }
};

QTEST_APPLESS_MAIN(OverlayProjectionTest)

#include "OverlayProjectionTest.moc"
