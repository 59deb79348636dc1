#include "desktop/map/StatusStrip.h"

#include "desktop/StatusText.h"

#include <QFontMetrics>
#include <QTest>

using desktop::StatusStrip;
using desktop::StatusText;

namespace {

// Ctrl+0's counts at the start of a new game, with San Fierro and Las Venturas not open yet and
// the game's own progress: the longest line the map says.
QString countsWithCitiesLocked()
{
    gamelink::GameSituation situation;
    situation.cities = 0;
    situation.progress = 12.3;
    return StatusText::leftCounts({1, 100, 50, 50, 50, 70}, {0, 72, 36, 50, 32, 51}, situation);
}

int linesOf(const QLabel &label)
{
    const QFontMetrics metrics(label.font());
    const int width = label.contentsRect().width() - 2 * label.margin();
    const int height =
        metrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, label.text()).height();
    // The bounding box may reach a pixel or two past the last line's descent.
    int lines = 1;
    while (StatusStrip::heightOf(lines, label.font()) + 2 < height)
        ++lines;
    return lines;
}

} // namespace

class StatusStripTest : public QObject
{
    Q_OBJECT

private slots:
    void holdsTheWholeText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("pixels");
        const QString route = QStringLiteral(
            "route: 276 to find, 49.1 km; next tag #12 at (-873/-1055/29), 588 m away");
        QTest::newRow("a short line at the largest size")
            << QStringLiteral("GTA:SA found: 1.0 US") << 512 << StatusStrip::largestPixels;
        QTest::newRow("the route's line in the window as it starts") << route << 512 << 0;
        QTest::newRow("the counts with cities locked") << countsWithCitiesLocked() << 512 << 0;
        QTest::newRow("the counts in full screen")
            << countsWithCitiesLocked() << 1920 << StatusStrip::largestPixels;
    }

    void holdsTheWholeText()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(int, pixels);
        QWidget window;
        window.resize(width, 512);
        StatusStrip strip(&window);
        strip.setStatus(text);
        strip.placeAt(window.rect(), false);
        QCOMPARE(strip.text(), text);
        QCOMPARE(strip.geometry().bottom(), window.rect().bottom());
        QCOMPARE(strip.width(), width);
        QVERIFY2(linesOf(strip) <= StatusStrip::lines, qPrintable(QString::number(linesOf(strip))));
        QVERIFY(strip.font().pixelSize() >= StatusStrip::smallestPixels);
        if (pixels != 0)
            QCOMPARE(strip.font().pixelSize(), pixels);
        // Tall enough for its lines, so that none is cut.
        QVERIFY(strip.height() >= StatusStrip::heightOf(linesOf(strip), strip.font()));
    }
};

QTEST_MAIN(StatusStripTest)
#include "StatusStripTest.moc"
