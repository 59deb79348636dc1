/*
 * Checks RimArrows::merge, which groups rim pointers into arrows, against data rows. Each row
 * lists pointers as angle, distance and an optional next flag, and lists the expected arrows as
 * angle, count, nearest pointer index and next flag. merge is checked field by field, and the test
 * also checks that the counts add up to the pointer count.
 */
#include "desktop/overlay/RimArrows.h"

#include <QTest>

using desktop::RimArrows;
using Arrows = std::vector<RimArrows::Arrow>;
using Pointers = std::vector<RimArrows::Pointer>;

Q_DECLARE_METATYPE(Arrows)
Q_DECLARE_METATYPE(Pointers)

class RimArrowsTest : public QObject
{
    Q_OBJECT

private slots:
    void merge_data()
    {
        QTest::addColumn<Pointers>("pointers");
        QTest::addColumn<Arrows>("arrows");
        QTest::newRow("none") << Pointers{} << Arrows{};
        // -90 comes back as 270, and nearest is an index into the pointers.
        QTest::newRow("one") << Pointers{{-90, 500}} << Arrows{{270, 1, 0}};
        QTest::newRow("a city's worth in one direction, the nearest shown")
            << Pointers{{40, 900}, {44, 700}, {48, 800}, {200, 400}}
            << Arrows{{44, 3, 1}, {200, 1, 3}};
        QTest::newRow("across north")
            << Pointers{{355, 600}, {3, 500}, {180, 300}} << Arrows{{180, 1, 2}, {359, 2, 1}};
        QTest::newRow("a chain round the rim parts every mergeWithin")
            << Pointers{{0, 1}, {10, 1}, {20, 1}, {30, 1}} << Arrows{{5, 2, 0}, {25, 2, 2}};
        QTest::newRow("apart by more than mergeWithin")
            << Pointers{{100, 1}, {100 + RimArrows::mergeWithin, 2}}
            << Arrows{{100, 1, 0}, {116, 1, 1}};
        QTest::newRow("the route's next stop keeps its own arrow")
            << Pointers{{60, 900}, {62, 300, true}, {64, 800}}
            << Arrows{{62, 1, 1, true}, {62, 2, 2}};
    }

    void merge()
    {
        QFETCH(Pointers, pointers);
        QFETCH(Arrows, arrows);
        const Arrows merged = RimArrows::merge(pointers);
        QCOMPARE(merged.size(), arrows.size());
        std::size_t total = 0;
        for (std::size_t i = 0; i < merged.size(); ++i) {
            // The angles are averages, so they are compared within a tolerance.
            QVERIFY2(std::abs(merged[i].angle - arrows[i].angle) < 1e-9,
                     qPrintable(QString::number(merged[i].angle)));
            QCOMPARE(merged[i].count, arrows[i].count);
            QCOMPARE(merged[i].nearest, arrows[i].nearest);
            QCOMPARE(merged[i].next, arrows[i].next);
            total += merged[i].count;
        }
        // Every pointer is in one arrow.
        QCOMPARE(total, pointers.size());
    }
};

QTEST_APPLESS_MAIN(RimArrowsTest)
#include "RimArrowsTest.moc"
