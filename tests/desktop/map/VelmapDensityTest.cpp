// A high-density display (device pixel ratio 2, as QT_SCALE_FACTOR=2 makes it): the map and the
// icons are drawn at the framebuffer's own resolution, not scaled up from 512.

#include "desktop/map/Velmap.h"
#include "tests/desktop/LinkFixture.h"
#include "tests/desktop/TestImages.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

using desktop::Velmap;

namespace {

// A 1024 map of 2 x 2 texel squares, black and white: at one texel a pixel it shows as it is, and
// drawn at 512 and scaled up it would be grey.
QImage checkerMap()
{
    QImage image(1024, 1024, QImage::Format_RGB32);
    for (int y = 0; y < 1024; ++y)
        for (int x = 0; x < 1024; ++x)
            image.setPixel(x, y, ((x / 2 + y / 2) % 2) ? 0xffffffff : 0xff000000);
    return image;
}

} // namespace

class VelmapDensityTest : public QObject
{
    Q_OBJECT

private slots:
    void drawnAtThePhysicalResolution()
    {
        QTemporaryDir dir;
        QVERIFY(testimages::writeAll(dir.path()));
        QVERIFY(checkerMap().save(dir.path() + "/map.png"));
        desktop::MapImages images;
        QString failed;
        QVERIFY2(images.load(dir.path() + "/", &failed), qPrintable(failed));

        // The player alone, at map (-0.2, 0.1).
        scenario::Scenario s;
        s.player = {-1200.0f, 600.0f, 0.0f};
        LinkFixture fixture(s);
        Velmap map(512, images, std::move(fixture.memory));
        map.show();
        QVERIFY(QTest::qWaitForWindowExposed(&map));
        QCOMPARE(map.devicePixelRatio(), 2);
        QCOMPARE(map.size(), QSize(512, 512));
        QTRY_VERIFY(map.isMapSharp());

        const QImage frame = map.grabFramebuffer();
        QCOMPARE(frame.size(), QSize(1024, 1024));
        int pure = 0;
        int counted = 0;
        for (int y = 600; y < 700; ++y) {
            for (int x = 600; x < 700; ++x) {
                const int grey = qGray(frame.pixel(x, y));
                pure += grey < 20 || grey > 235;
                ++counted;
            }
        }
        QVERIFY2(pure > counted * 9 / 10, qPrintable(QString("%1 of %2").arg(pure).arg(counted)));

        // An icon's edge, 0.03 of the square, is 30.72 framebuffer pixels, twice 15.36; CJ's is
        // half as large again, 46.08.
        const QColor cj = testimages::iconColors[0];
        int icon = 0;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x)
                icon += testimages::near(frame.pixelColor(x, y), cj, 4);
        QVERIFY2(icon >= 44 * 44 && icon <= 48 * 48, qPrintable(QString::number(icon)));
        const QPointF centre = map.state().view().mapToWidget(-0.2f, 0.1f) * 2;
        QVERIFY(testimages::near(frame.pixelColor(centre.toPoint()), cj));
    }
};

int main(int argc, char **argv)
{
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    VelmapDensityTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "VelmapDensityTest.moc"
