/*
 * Tests OverlayPlacement as plain rectangle arithmetic. On common screen sizes, and on a second
 * screen offset to the right, the default place of a default-sized overlay lies inside the screen
 * and meets no HUD rectangle. The TopRight and BottomLeft corners do meet one. Each of the eight
 * places round-trips through its name and lands at a worked top-left corner. Names are matched
 * exactly.
 */
#include "desktop/overlay/OverlayPlacement.h"

#include "desktop/overlay/Overlay.h"
#include "desktop/overlay/OverlayProjection.h"

#include <QTest>

using desktop::OverlayPlacement;
using Place = OverlayPlacement::Place;

// Lets Place serve as a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(Place)

class OverlayPlacementTest : public QObject
{
    Q_OBJECT

private slots:
    // The screens players have, and a second screen to the right of the first.
    void defaultAvoidsHud_data()
    {
        QTest::addColumn<QRect>("screen");
        // The last screen starts at x 1920, so rect and hud must work from the screen's own left
        // edge, not from the origin.
        for (const QRect &screen :
             {QRect(0, 0, 1280, 720), QRect(0, 0, 1366, 768), QRect(0, 0, 1920, 1080),
              QRect(0, 0, 2560, 1440), QRect(0, 0, 3840, 2160), QRect(0, 0, 1024, 768),
              QRect(0, 0, 1280, 1024), QRect(0, 0, 1280, 800), QRect(1920, 0, 2560, 1080)})
            QTest::newRow(qPrintable(QStringLiteral("%1x%2+%3")
                                         .arg(screen.width())
                                         .arg(screen.height())
                                         .arg(screen.left())))
                << screen;
    }

    void defaultAvoidsHud()
    {
        QFETCH(QRect, screen);
        const int size = desktop::OverlayProjection::defaultSize;
        const QRect overlay = OverlayPlacement::rect(OverlayPlacement::defaultPlace, screen, size,
                                                     desktop::Overlay::margin);
        QVERIFY(screen.contains(overlay));
        for (const QRect &hud : OverlayPlacement::hud(screen))
            QVERIFY2(!overlay.intersects(hud),
                     qPrintable(QStringLiteral("%1 meets the HUD").arg(QString::number(hud.x()))));
        // The HUD's own corners do meet it: the rectangles are where the HUD is.
        for (const Place corner : {Place::TopRight, Place::BottomLeft}) {
            // Without this check an empty hud() list would let the loop above pass on every
            // screen. Requiring the HUD's corners to meet it proves the rectangles are really
            // there.
            const QRect there =
                OverlayPlacement::rect(corner, screen, size, desktop::Overlay::margin);
            bool meets = false;
            // One corner only needs to touch one of the HUD rectangles, so the results are OR-ed
            // over all of them.
            for (const QRect &hud : OverlayPlacement::hud(screen))
                meets = meets || there.intersects(hud);
            QVERIFY(meets);
        }
    }

    void places_data()
    {
        QTest::addColumn<Place>("place");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QPoint>("at");
        // A 1000 x 600 screen at (100, 50), an overlay of 200 at a margin of 10.
        QTest::newRow("top-left") << Place::TopLeft << "top-left" << QPoint(110, 60);
        // The worked corners come from a 1000 x 600 screen at (100, 50), a 200 px overlay and a 10
        // px margin. The left edge is 100 + 10 = 110 and the right is 100 + 1000 - 10 - 200 = 890.
        // The top is 60 and the bottom is 50 + 600 - 10 - 200 = 440. Centred, x is 100 + (1000 -
        // 200) / 2 = 500 and y is 50 + (600 - 200) / 2 = 250.
        QTest::newRow("top") << Place::Top << "top" << QPoint(500, 60);
        QTest::newRow("top-right") << Place::TopRight << "top-right" << QPoint(890, 60);
        QTest::newRow("right") << Place::Right << "right" << QPoint(890, 250);
        QTest::newRow("bottom-right") << Place::BottomRight << "bottom-right" << QPoint(890, 440);
        QTest::newRow("bottom") << Place::Bottom << "bottom" << QPoint(500, 440);
        QTest::newRow("bottom-left") << Place::BottomLeft << "bottom-left" << QPoint(110, 440);
        QTest::newRow("left") << Place::Left << "left" << QPoint(110, 250);
    }

    void places()
    {
        QFETCH(Place, place);
        QFETCH(QString, name);
        // named and name must be inverses, and names() must list the same spelling.
        QCOMPARE(OverlayPlacement::named(name), std::optional<Place>(place));
        QCOMPARE(OverlayPlacement::name(place), name);
        QVERIFY(OverlayPlacement::names().contains(name));
        QTEST(OverlayPlacement::rect(place, QRect(100, 50, 1000, 600), 200, 10).topLeft(), "at");
    }

    void unknownNames()
    {
        // Case, an underscore or a trailing space each make a name unknown.
        for (const char *name : {"", "middle", "Top-Left", "top_left", "left "})
            QCOMPARE(OverlayPlacement::named(QLatin1String(name)), std::nullopt);
        // One name for each of the eight places covered by places_data.
        QCOMPARE(OverlayPlacement::names().size(), 8);
    }
};

// Placement uses only QRect arithmetic, so no application object is created.
QTEST_APPLESS_MAIN(OverlayPlacementTest)
#include "OverlayPlacementTest.moc"
