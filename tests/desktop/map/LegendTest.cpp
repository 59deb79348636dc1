#include "desktop/map/Legend.h"

#include <QTest>

using desktop::Legend;

class LegendTest : public QObject
{
    Q_OBJECT

private slots:
    void rows()
    {
        Legend legend;
        legend.setCounts({1, 58, 50, 12, 50, 0}, {0, 20, 0, 12, 0, 0});
        const QStringList kinds{QStringLiteral("tags 58 (20 locked)"),
                                QStringLiteral("snapshots 50"),
                                QStringLiteral("horseshoes 12 (12 locked)"),
                                QStringLiteral("oysters 50"), QStringLiteral("jumps 0")};
        QCOMPARE(legend.lines(), kinds);
        const int without = legend.sizeHint().height();
        legend.setKeysShown(true);
        QCOMPARE(legend.lines().mid(0, kinds.size()), kinds);
        QCOMPARE(legend.lines().size(), kinds.size() + qsizetype(Legend::keys().size()));
        QVERIFY(legend.lines().contains(QStringLiteral("?, F1  this legend")));
        QVERIFY(legend.sizeHint().height() > without);
    }

    // Drawn at its size: each kind's icon on its row, nothing cut at the right edge.
    void paintsTheIcons()
    {
        std::array<QImage, gamelink::itemKindCount> icons;
        const std::array<QColor, gamelink::itemKindCount> colours{Qt::green,  Qt::magenta, Qt::blue,
                                                                  Qt::yellow, Qt::cyan,    Qt::red};
        for (std::size_t k = 0; k < icons.size(); ++k) {
            icons[k] = QImage(32, 32, QImage::Format_ARGB32);
            icons[k].fill(colours[k]);
        }
        Legend legend;
        legend.setIcons(icons);
        legend.setCounts({1, 100, 50, 50, 50, 70}, {0, 72, 36, 50, 32, 51});
        legend.setKeysShown(true);
        legend.resize(legend.sizeHint());
        QImage shot(legend.size(), QImage::Format_ARGB32);
        shot.fill(Qt::black);
        legend.render(&shot, {}, {}, QWidget::DrawChildren);
        // The icons' column: a pixel in each row's icon is that icon's colour, from top to
        // bottom in the kinds' order.
        int found = 0;
        for (int y = 0; y < shot.height() && found < 5; ++y)
            if (shot.pixelColor(20, y) == colours[std::size_t(found + 1)]) {
                ++found;
                while (y < shot.height() && shot.pixelColor(20, y) == colours[std::size_t(found)])
                    ++y;
            }
        QCOMPARE(found, 5);
        // The widest row's right end: ink within the widget, padding beyond it.
        bool inkAtEdge = false;
        for (int y = 0; y < shot.height(); ++y)
            inkAtEdge = inkAtEdge || qGray(shot.pixel(shot.width() - 3, y)) > 128;
        QVERIFY(!inkAtEdge);
    }
};

QTEST_MAIN(LegendTest)
#include "LegendTest.moc"
