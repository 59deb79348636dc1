// Full screen as a window manager makes it: on an X server of the test's own with openbox, the
// map window beside the stand-in game.

#include "desktop/map/Velmap.h"
#include "tests/desktop/TestImages.h"
#include "tests/gamelink/PrivateXServer.h"
#include "tests/gamelink/StandinProcess.h"

#include <QApplication>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <cstdio>

using desktop::Velmap;

class VelmapFullScreenTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    desktop::MapImages m_images;

private slots:
    void initTestCase()
    {
        QVERIFY(testimages::writeAll(m_dir.path()));
        QString failed;
        QVERIFY2(m_images.load(m_dir.path() + "/", &failed), qPrintable(failed));
    }

    // F11 fills the screen and comes back; with no title bar in full screen, the status shows
    // as a line along the top edge, and follows every change of the title.
    void fullScreenShowsTheStatusLine()
    {
        StandinProcess game;
        QVERIFY(game.ready());
        Velmap map(512, m_images);
        map.show();
        QVERIFY(QTest::qWaitForWindowExposed(&map));
        const QRect normal = map.geometry();
        // In the window too: its title bar cuts a long status.
        QVERIFY(map.statusLine().isVisible());
        QCOMPARE(map.statusLine().text(), map.windowTitle());
        QCOMPARE(map.statusLine().width(), map.width());

        QTest::keyClick(&map, Qt::Key_F11);
        QTRY_VERIFY(map.isFullScreen());
        const QSize screen = map.screen()->size();
        QTRY_COMPARE(map.size(), screen);
        const int edge = std::min(screen.width(), screen.height());
        QTRY_COMPARE(map.state().view().square(),
                     QRect((screen.width() - edge) / 2, (screen.height() - edge) / 2, edge, edge));
        QVERIFY(map.statusLine().isVisible());
        QCOMPARE(map.statusLine().text(), QString("GTA:SA found: 1.0 US"));
        QCOMPARE(map.statusLine().geometry().topLeft(), QPoint(0, 0));
        QCOMPARE(map.statusLine().width(), screen.width());
        // The bars beside the map hold the legend and the keys, rather than lie empty.
        const QRect square = map.state().view().square();
        QTRY_VERIFY(map.legend().isVisible());
        QVERIFY(map.legend().geometry().right() < square.left());
        QVERIFY(map.keysLegend().isVisible());
        QVERIFY(map.keysLegend().geometry().left() > square.right());
        QVERIFY(map.legend().lines().first().startsWith("tags "));
        QTest::keyClick(&map, Qt::Key_3);
        QCOMPARE(map.statusLine().text(), map.windowTitle());
        QVERIFY(map.windowTitle().contains("snapshot"));

        // What the X server shows: the line's text over a darkened strip, the map below it.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QImage shot = map.screen()->grabWindow(0).toImage();
                const int lineHeight = map.statusLine().height();
                int light = 0;
                for (int y = 0; y < lineHeight; ++y)
                    for (int x = 0; x < 200; ++x)
                        light += qGray(shot.pixel(x, y)) > 200;
                const QPoint below =
                    map.state().view().square().topLeft() + QPoint(edge / 4, lineHeight + edge / 8);
                return light > 20 && testimages::near(shot.pixelColor(below), testimages::topLeft);
            }(),
            5000);

        QTest::keyClick(&map, Qt::Key_F11);
        QTRY_VERIFY(!map.isFullScreen());
        QTRY_COMPARE(map.geometry(), normal);
        QCOMPARE(map.state().view().square(), QRect(0, 0, 512, 512));
        QVERIFY(map.statusLine().isVisible());
        QCOMPARE(map.statusLine().width(), 512);
        // No bars: the legend on ? over the map, with the keys.
        QVERIFY(!map.legend().isVisible() && !map.keysLegend().isVisible());
        QTest::keyClick(&map, Qt::Key_F1);
        QVERIFY(map.legend().isVisible() && map.legend().keysShown());
        QVERIFY(map.rect().contains(map.legend().geometry()));
        QTest::keyClick(&map, Qt::Key_F1);
        QVERIFY(!map.legend().isVisible());
    }
};

namespace {

// openbox on the display, ready once it has claimed the root window.
bool startWindowManager(QProcess &wm)
{
    wm.start("openbox", {"--sm-disable"});
    if (!wm.waitForStarted())
        return false;
    // Generous: a loaded machine starts it slowly, and a ready one answers at once.
    QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        QProcess xprop;
        xprop.start("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"});
        xprop.waitForFinished(5000);
        if (xprop.readAllStandardOutput().contains("window id"))
            return true;
        QThread::msleep(50);
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    // A 16:9 screen, whose bars beside the square map are wide.
    PrivateXServer server({"-screen", "0", "1920x1080x24"});
    if (!server.start()) {
        std::fprintf(stderr, "no private X server\n");
        return 1;
    }
    qputenv("DISPLAY", QByteArray::fromStdString(server.display()));
    qputenv("QT_QPA_PLATFORM", "xcb");
    QProcess wm;
    if (!startWindowManager(wm)) {
        std::fprintf(stderr, "openbox did not start\n");
        return 1;
    }
    int status = 0;
    {
        QApplication app(argc, argv);
        VelmapFullScreenTest test;
        status = QTest::qExec(&test, argc, argv);
    }
    wm.kill();
    wm.waitForFinished();
    return status;
}

#include "VelmapFullScreenTest.moc"
