/*
 * Unit tests for the desktop map's View and MapState, covering clamping, setting and centring the
 * view, keyboard zoom and arrow steps, mouse pans and zooms, the wheel, and fitting the map square
 * into a resized widget. Each data function fills a QTest table, and the test function of the same
 * name runs once per row, reading columns with QFETCH and checking them with QTEST. Tests that
 * need input handling build a MapState for a 512-pixel widget and drive its view() through
 * mousePress, mouseMove, mouseRelease, wheel and resize. The rest use a bare View. The expected
 * numbers pin the view's rules: the scale stays in [0.05, 1] and the centre is bounded by 0.5
 * minus half the scale.
 */
#include "desktop/map/View.h"

#include "desktop/map/MapState.h"

#include <QTest>
#include <cmath>
#include <limits>

using desktop::MapState;
using desktop::View;

// QObject subclass so moc can list the private slots, each of which QtTest runs as a test case.
class ViewTest : public QObject
{
    Q_OBJECT

private slots:
    void clampToRange_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<float>("lo");
        QTest::addColumn<float>("hi");
        QTest::addColumn<float>("expected");
        QTest::newRow("inside") << 0.3f << 0.0f << 1.0f << 0.3f;
        QTest::newRow("at low bound") << 0.0f << 0.0f << 1.0f << 0.0f;
        QTest::newRow("below") << -2.0f << 0.0f << 1.0f << 0.0f;
        QTest::newRow("at high bound") << 1.0f << 0.0f << 1.0f << 1.0f;
        QTest::newRow("above") << 7.0f << 0.0f << 1.0f << 1.0f;
        // When lo exceeds hi the result is lo, so the low bound wins.
        QTest::newRow("crossed bounds: low first") << 0.5f << 1.0f << 0.0f << 1.0f;
        // An infinite value is clamped to hi like any other large value.
        QTest::newRow("infinity") << std::numeric_limits<float>::infinity() << 0.05f << 1.0f
                                  << 1.0f;
    }
    void clampToRange()
    {
        QFETCH(float, value);
        QFETCH(float, lo);
        QFETCH(float, hi);
        QFETCH(float, expected);
        QCOMPARE(desktop::clampToRange(value, lo, hi), expected);
    }

    void clampToRangeReturnsNaNUnchanged()
    {
        // NaN fails every comparison, so it passes through instead of snapping to a bound.
        QVERIFY(std::isnan(desktop::clampToRange(std::nanf(""), -1.0f, 1.0f)));
    }

    void setView_data()
    {
        QTest::addColumn<float>("x");
        QTest::addColumn<float>("y");
        QTest::addColumn<float>("s");
        QTest::addColumn<float>("centerX");
        QTest::addColumn<float>("centerY");
        QTest::addColumn<float>("scale");
        // The centre is bounded by 0.5 minus half the scale. At scale 1 that bound is 0, so any
        // centre collapses to the origin.
        QTest::newRow("whole map pins the centre") << 0.3f << -0.3f << 1.0f << 0.0f << 0.0f << 1.0f;
        // The scale is clamped to 1 first and the centre bound then follows the clamped value,
        // leaving the centre at 0.
        QTest::newRow("scale above 1") << 0.1f << 0.1f << 2.0f << 0.0f << 0.0f << 1.0f;
        // 0.01 rises to the 0.05 floor, whose bound is 0.5 - 0.025 = 0.475, so 0.6 and -0.6 clip
        // to 0.475 and -0.475.
        QTest::newRow("scale below limit") << 0.6f << -0.6f << 0.01f << 0.475f << -0.475f << 0.05f;
        QTest::newRow("inside") << 0.2f << 0.1f << 0.5f << 0.2f << 0.1f << 0.5f;
        // Both 0.3 and -0.26 exceed the 0.25 bound of scale 0.5.
        QTest::newRow("centre beyond edge") << 0.3f << -0.26f << 0.5f << 0.25f << -0.25f << 0.5f;
        // Zero and negative factors are not rejected: both land on the 0.05 floor.
        QTest::newRow("factor of zero") << 0.0f << 0.0f << 0.0f << 0.0f << 0.0f << 0.05f;
        QTest::newRow("negative scale") << 0.1f << 0.1f << -3.0f << 0.1f << 0.1f << 0.05f;
    }
    void setView()
    {
        QFETCH(float, x);
        QFETCH(float, y);
        QFETCH(float, s);
        View view;
        view.setView(x, y, s);
        QTEST(view.scale(), "scale");
        QTEST(view.centerX(), "centerX");
        QTEST(view.centerY(), "centerY");
    }

    void centerOn_data()
    {
        QTest::addColumn<float>("itemX");
        QTest::addColumn<float>("itemY");
        QTest::addColumn<float>("centerX");
        QTest::addColumn<float>("centerY");
        QTest::addColumn<QPointF>("pixel");
        // centerOn stores the negated item x and the unchanged item y as the centre, so the item
        // lands in the middle of the 512-pixel square, at 256.
        QTest::newRow("inside") << 0.2f << 0.1f << -0.2f << 0.1f << QPointF(256, 256);
        // Scale 0.5 bounds the centre at 0.25, so the item stays 0.2 map units off centre on each
        // axis. That is 0.2 * 512 / 0.5 = 204.8 pixels past 256.
        QTest::newRow("near the corner")
            << 0.45f << -0.45f << -0.25f << -0.25f << QPointF(460.8, 460.8);
    }
    void centerOn()
    {
        QFETCH(float, itemX);
        QFETCH(float, itemY);
        QFETCH(QPointF, pixel);
        View view;
        gamelink::MapItem item;
        // Item positions are given in world units through toWorld, while mapToPixel and the
        // expectations use map units.
        item.x = View::toWorld(itemX);
        item.y = View::toWorld(itemY);
        // The factor is relative to the current scale: from a fresh view, 0.5 gives 0.5.
        view.centerOn(item, 0.5f);
        QCOMPARE(view.scale(), 0.5f);
        QTEST(view.centerX(), "centerX");
        QTEST(view.centerY(), "centerY");
        const QPointF p = view.mapToPixel(itemX, itemY, 512);
        QVERIFY(std::abs(p.x() - pixel.x()) < 1e-3);
        QVERIFY(std::abs(p.y() - pixel.y()) < 1e-3);
        // pixelToMap must invert mapToPixel to within 1e-6.
        const QPointF back = view.pixelToMap(p.x(), p.y(), 512);
        QVERIFY(std::abs(back.x() - itemX) < 1e-6);
        QVERIFY(std::abs(back.y() - itemY) < 1e-6);
    }

    void repeatedCentringStopsAtLimit()
    {
        View view;
        gamelink::MapItem item;
        item.x = View::toWorld(0.1f);
        item.y = View::toWorld(-0.2f);
        // Each call halves the current scale until the 0.05 floor stops it, and further calls
        // leave it there.
        const float expected[] = {0.5f, 0.25f, 0.125f, 0.0625f, 0.05f, 0.05f};
        for (float scale : expected) {
            view.centerOn(item, 0.5f);
            QCOMPARE(view.scale(), scale);
        }
        // At 0.05 the centre bound is 0.475, so the negated x and the plain y of the item survive
        // unclamped.
        QCOMPARE(view.centerX(), -0.1f);
        QCOMPARE(view.centerY(), -0.2f);
    }

    void zoomSteps_data()
    {
        QTest::addColumn<float>("from");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("steps");
        QTest::addColumn<float>("limit");
        // It takes exactly 29 zoom-in steps from 1, or 32 zoom-out steps from 0.05, to hit the
        // opposite limit.
        QTest::newRow("in from 1") << 1.0f << int(View::Step::ZoomIn) << 29 << 0.05f;
        QTest::newRow("out from 0.05") << 0.05f << int(View::Step::ZoomOut) << 32 << 1.0f;
    }
    void zoomSteps()
    {
        QFETCH(float, from);
        QFETCH(int, step);
        QFETCH(int, steps);
        QFETCH(float, limit);
        View view;
        view.setView(0, 0, from);
        for (int i = 1; i < steps; ++i) {
            view.step(View::Step(step));
            // Fails with the step count if the limit arrives before the last step.
            QVERIFY2(view.scale() != limit, qPrintable(QString("limit reached after %1").arg(i)));
        }
        view.step(View::Step(step));
        QCOMPARE(view.scale(), limit);
    }

    void arrowSteps_data()
    {
        QTest::addColumn<float>("scale");
        QTest::addColumn<int>("step");
        QTest::addColumn<float>("centerX");
        QTest::addColumn<float>("centerY");
        // At scale 1 the centre is pinned to 0, so every step value from 0 to 3 leaves it there.
        for (int step = 0; step < 4; ++step)
            QTest::addRow("scale 1, arrow %d", step) << 1.0f << step << 0.0f << 0.0f;
        // At scale 0.5 each arrow moves the centre by 0.005. Left and Up add to it, Right and Down
        // subtract.
        QTest::newRow("left at 0.5") << 0.5f << int(View::Step::Left) << 0.005f << 0.0f;
        QTest::newRow("right at 0.5") << 0.5f << int(View::Step::Right) << -0.005f << 0.0f;
        QTest::newRow("up at 0.5") << 0.5f << int(View::Step::Up) << 0.0f << 0.005f;
        QTest::newRow("down at 0.5") << 0.5f << int(View::Step::Down) << 0.0f << -0.005f;
    }
    void arrowSteps()
    {
        QFETCH(float, scale);
        QFETCH(int, step);
        View view;
        view.setView(0, 0, scale);
        view.step(View::Step(step));
        QCOMPARE(view.scale(), scale);
        QTEST(view.centerX(), "centerX");
        QTEST(view.centerY(), "centerY");
    }

    // Pressed buttons before each move, and what the move did.
    void mouse_data()
    {
        QTest::addColumn<QList<int>>("script"); // 1 press left, 2 press right, 4 press middle,
                                                // 0 release, -N move N pixels right and down
        QTest::addColumn<int>("flags");
        QTest::addColumn<float>("centerX");
        QTest::addColumn<QPoint>("lastMouse");
        // A 10-pixel drag at scale 0.5 on a 512 square moves the centre by 10 * 0.5 / 512 =
        // 0.009765625.
        QTest::newRow("left drag pans")
            << QList<int>{1, -10} << (0x13f | MapState::panBit) << 0.009765625f << QPoint(110, 110);
        QTest::newRow("release ends the pan")
            << QList<int>{1, 0, -10} << 0x13f << 0.0f << QPoint(110, 110);
        // One release ends the pan even though two buttons were pressed.
        QTest::newRow("left then right: right release ends the pan")
            << QList<int>{1, 2, 0, -10} << 0x13f << 0.0f << QPoint(110, 110);
        // A right press during a left pan keeps panBit, sets no zoomBit, and leaves lastMouse at
        // the end of the drag.
        QTest::newRow("second press keeps the stored position")
            << QList<int>{1, -10, 2} << (0x13f | MapState::panBit) << 0.009765625f
            << QPoint(110, 110);
        // The middle button sets no flag and moves nothing, yet the move still updates lastMouse.
        QTest::newRow("middle starts nothing")
            << QList<int>{4, -10} << 0x13f << 0.0f << QPoint(110, 110);
        // A right press records its position as lastMouse and sets zoomBit.
        QTest::newRow("right drag zooms")
            << QList<int>{2} << (0x13f | MapState::zoomBit) << 0.0f << QPoint(100, 100);
    }
    void mouse()
    {
        QFETCH(QList<int>, script);
        desktop::HuntChoices choices;
        MapState state(512, choices);
        state.view().setView(0, 0, 0.5f);
        QPoint pos(100, 100);
        // pos accumulates across moves, so each later press uses the latest cursor position.
        for (int op : script) {
            if (op > 0) {
                Qt::MouseButtons buttons;
                if (op == 1)
                    buttons = Qt::LeftButton;
                else if (op == 2)
                    buttons = Qt::RightButton;
                else
                    buttons = Qt::MiddleButton;
                state.mousePress(buttons, pos);
            } else if (op == 0) {
                state.mouseRelease();
            } else {
                pos += QPoint(-op, -op);
                state.mouseMove(pos);
            }
        }
        QTEST(state.flags(), "flags");
        QTEST(state.view().centerX(), "centerX");
        // Every move is diagonal, down and right: y follows the pixel rows just as x does.
        QTEST(state.view().centerY(), "centerX");
        QTEST(state.lastMouse(), "lastMouse");
    }

    void dragZoomAndWheel_data()
    {
        QTest::addColumn<float>("from");
        QTest::addColumn<int>("dy"); // right drag; 0: a wheel notch instead
        QTest::addColumn<int>("wheel");
        QTest::addColumn<float>("scale");
        // These rows fit a factor of 1 + dy / 170 for a 512 widget. 85 px up halves 1 to 0.5, 85
        // px down turns 0.5 into 0.75, and 170 px up gives zero, which the floor raises to 0.05.
        QTest::newRow("171 px up") << 1.0f << -171 << 0 << 0.05f;
        QTest::newRow("170 px up: factor zero") << 1.0f << -170 << 0 << 0.05f;
        QTest::newRow("85 px up") << 1.0f << -85 << 0 << 0.5f;
        QTest::newRow("down zooms out") << 0.5f << 85 << 0 << 0.75f;
        // A forward notch of 120 takes 1 to 0.94140625. A back notch takes 0.5 to 0.529296875, and
        // at 1 the ceiling keeps the scale at 1.
        QTest::newRow("notch forward") << 1.0f << 0 << 120 << 0.94140625f;
        QTest::newRow("notch back") << 0.5f << 0 << -120 << 0.529296875f;
        QTest::newRow("notch back at 1") << 1.0f << 0 << -120 << 1.0f;
    }
    void dragZoomAndWheel()
    {
        QFETCH(float, from);
        QFETCH(int, dy);
        QFETCH(int, wheel);
        desktop::HuntChoices choices;
        MapState state(512, choices);
        state.view().setView(0, 0, from);
        if (wheel != 0) {
            state.wheel(wheel);
        } else {
            state.mousePress(Qt::RightButton, {200, 300});
            // mouseMove reports true for this right drag.
            QVERIFY(state.mouseMove({200, 300 + dy}));
        }
        QTEST(state.view().scale(), "scale");
    }

    // A resized widget: the map is the largest centred square, and the pixel rules follow its
    // edge, so the same view shows the same map bigger.
    void squareFollowsTheWidget_data()
    {
        QTest::addColumn<QSize>("widget");
        QTest::addColumn<QRect>("square");
        QTest::newRow("first size") << QSize(512, 512) << QRect(0, 0, 512, 512);
        // The square's edge is the smaller side, and the spare width or height is split evenly:
        // (1024 - 768) / 2 = 128.
        QTest::newRow("wide") << QSize(1024, 768) << QRect(128, 0, 768, 768);
        // (901 - 600) / 2 is 150.5 and the offset is 150, so the odd pixel goes below the square.
        QTest::newRow("tall, odd remainder") << QSize(600, 901) << QRect(0, 150, 600, 600);
        QTest::newRow("full HD") << QSize(1920, 1080) << QRect(420, 0, 1080, 1080);
    }
    void squareFollowsTheWidget()
    {
        QFETCH(QSize, widget);
        QFETCH(QRect, square);
        desktop::HuntChoices choices;
        MapState state(512, choices);
        state.resize(widget);
        QCOMPARE(state.view().square(), square);
        const double edge = square.width();
        // The wheel's factor stays the first size's: a notch zooms alike in every window.
        state.wheel(120);
        QCOMPARE(state.view().scale(), 0.94140625f);
        state.view().setView(-0.1f, 0.2f, 0.5f);
        // With the centre at (-0.1, 0.2), the map point (0.1, 0.2) sits at the middle of the
        // square, which confirms that x is negated and y is not.
        const QPointF centre = state.view().mapToWidget(0.1f, 0.2f);
        QVERIFY(std::abs(centre.x() - (square.x() + edge / 2)) < 1e-3);
        QVERIFY(std::abs(centre.y() - (square.y() + edge / 2)) < 1e-3);
        // An icon's half-size, 0.015 x scale map units, is 0.015 of the edge on screen.
        const QPointF corner = state.view().mapToWidget(0.1f + 0.015f * 0.5f, 0.2f);
        QVERIFY(std::abs(corner.x() - centre.x() - 0.015 * edge) < 1e-3);
        const QPointF back = state.view().widgetToMap(corner);
        // widgetToMap undoes mapToWidget, including the square's offset inside the widget.
        QVERIFY(std::abs(back.x() - (0.1 + 0.0075)) < 1e-6);
        QVERIFY(std::abs(back.y() - 0.2) < 1e-6);

        // A left drag keeps the map point under the cursor under it.
        const QPoint from = square.topLeft() + QPoint(square.width() / 3, square.height() / 4);
        const QPointF grabbed = state.view().widgetToMap(from);
        state.mousePress(Qt::LeftButton, from);
        state.mouseMove(from + QPoint(40, -30));
        const QPointF under = state.view().mapToWidget(float(grabbed.x()), float(grabbed.y()));
        // Within 0.01 px, the grabbed point follows the 40 px move right and 30 px move up.
        QVERIFY(std::abs(under.x() - (from.x() + 40)) < 1e-2);
        QVERIFY(std::abs(under.y() - (from.y() - 30)) < 1e-2);
        // Ends the pan so the following right press starts a zoom from a clean state.
        state.mouseRelease();

        // A right drag of a third of the edge upwards reaches the lower limit.
        state.view().setView(0, 0, 1);
        state.mousePress(Qt::RightButton, from);
        // One pixel past a third of the height, like the 171 px row for a 512 square, reaches the
        // floor at this widget size as well.
        state.mouseMove(from - QPoint(0, square.height() / 3 + 1));
        QCOMPARE(state.view().scale(), View::minScale);
    }
};

// Builds a main that runs every slot without creating a QApplication.
QTEST_APPLESS_MAIN(ViewTest)
#include "ViewTest.moc"
