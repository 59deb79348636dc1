/*
 * Checks that OverlayLabel::fit shrinks a name and a distance into a width in pixels, measured
 * with the same font metrics the test then uses to check the result. Each row of keepsTheDistance
 * runs the same checks in order. The label never exceeds the width. The full "name, distance" is
 * kept when it fits. Otherwise the distance is kept at the end if it alone fits, and failing that
 * the label starts with its first digit. Any part of the name that survives is its beginning.
 * withoutDistance passes an empty distance.
 */
#include "desktop/overlay/OverlayLabel.h"

#include <QFont>
#include <QTest>

using desktop::OverlayLabel;

class OverlayLabelTest : public QObject
{
    Q_OBJECT

private slots:
    // Widths from the 1024 px overlay's band down to the 128 px one's (about 78 px at its 9 px
    // letters) and below.
    void keepsTheDistance_data()
    {
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<double>("width");
        QTest::newRow("1024 px overlay") << 51 << 700.0;
        QTest::newRow("256 px overlay") << 12 << 170.0;
        QTest::newRow("128 px overlay") << 9 << 78.0;
        QTest::newRow("narrower still") << 9 << 50.0;
        QTest::newRow("not even the distance") << 9 << 20.0;
    }

    void keepsTheDistance()
    {
        QFETCH(int, pixelSize);
        QFETCH(double, width);
        // Font and pixel size are set here and the metrics are built from them, so fit and the
        // checks below measure the same advances.
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(pixelSize);
        const QFontMetricsF metrics(font);
        const QString name = QStringLiteral("north up: next snapshot #42 at (-2100/1500/30)");
        const QString distance = QStringLiteral("1234 m");
        const QString label = OverlayLabel::fit(name, distance, metrics, width);
        // This bound is checked before anything else, for every row, because it must hold
        // whichever parts were dropped.
        QVERIFY2(metrics.horizontalAdvance(label) <= width, qPrintable(label));
        // The cases are tried from widest need to narrowest, so each row meets exactly one of the
        // three expectations.
        if (metrics.horizontalAdvance(name + QStringLiteral(", ") + distance) <= width)
            QCOMPARE(label, name + QStringLiteral(", ") + distance);
        else if (metrics.horizontalAdvance(distance) <= width)
            QVERIFY2(label.endsWith(distance), qPrintable(label));
        else
            QVERIFY2(label.startsWith(QLatin1Char('1')), qPrintable(label));
        // What is left of the name is its beginning.
        if (label.endsWith(QStringLiteral(", ") + distance) && label.size() > distance.size() + 3)
            QVERIFY(name.startsWith(label.left(label.size() - distance.size() - 3)));
    }

    void withoutDistance()
    {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(9);
        const QFontMetricsF metrics(font);
        QCOMPARE(OverlayLabel::fit(QStringLiteral("nothing left"), {}, metrics, 300),
                 QStringLiteral("nothing left"));
        // At 40 px only the width bound is checked, not which part of the text is left.
        QVERIFY(metrics.horizontalAdvance(OverlayLabel::fit(QStringLiteral("GTA:SA NOT running?!"),
                                                            {}, metrics, 40)) <= 40);
    }
};

QTEST_MAIN(OverlayLabelTest)
#include "OverlayLabelTest.moc"
