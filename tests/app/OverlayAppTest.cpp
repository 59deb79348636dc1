// The built program's overlay: on a second X display while the game is found on $DISPLAY, as a
// Steam Deck's Gaming Mode has it, and opened and closed by the map window's O key. Each display
// is a private Xvfb; the windows are read back through the X server.

#include "desktop/Style.h"
#include "tests/app/AppProcess.h"
#include "tests/desktop/TestImages.h"
#include "tests/gamelink/PrivateXServer.h"
#include "tests/gamelink/StandinProcess.h"

#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

namespace {

QByteArray gameDisplay;
QByteArray overlayDisplay;

// A tool run on one display.
QString on(const QByteArray &display, const QString &program, const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", QString::fromLatin1(display));
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString findWindow(const QByteArray &display, const QString &title)
{
    return on(display, "xdotool", {"search", "--onlyvisible", "--name", title}).section('\n', 0, 0);
}

bool startVelmap(QProcess &velmap, const QString &folder, const QStringList &arguments)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", QString::fromLatin1(gameDisplay));
    env.insert("QT_QPA_PLATFORM", "xcb");
    velmap.setProcessEnvironment(env);
    velmap.setWorkingDirectory(folder);
    velmap.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    velmap.start(VELMAP_BINARY, arguments);
    return velmap.waitForStarted();
}

void stop(QProcess &velmap)
{
    velmap.kill();
    velmap.waitForFinished();
}

int pixelsNear(const QImage &frame, QColor colour, QPoint centre, int radius)
{
    int count = 0;
    for (int y = centre.y() - radius; y <= centre.y() + radius; ++y)
        for (int x = centre.x() - radius; x <= centre.x() + radius; ++x)
            if (frame.rect().contains(x, y) && testimages::near(frame.pixelColor(x, y), colour, 8))
                ++count;
    return count;
}

} // namespace

class OverlayAppTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(QDir(m_dir.path()).mkdir("images"));
        QVERIFY(testimages::writeAll(m_dir.path() + "/images"));
    }

    // The game on one display, the overlay on the other with gamescope's property; it shows
    // the game's map there, which it can only do having found the game.
    void overlayOnAnotherDisplay()
    {
        StandinProcess game;
        QVERIFY(game.ready());
        QProcess velmap;
        QVERIFY(startVelmap(velmap, m_dir.path(),
                            {"--overlay", "--overlay-display", QString::fromLatin1(overlayDisplay),
                             "--overlay-corner", "bottom-left", "--overlay-size", "300"}));
        QString window;
        QTRY_VERIFY_WITH_TIMEOUT(
            !(window = findWindow(overlayDisplay, "^velmap overlay$")).isEmpty(), 15000);
        QVERIFY(findWindow(gameDisplay, "velmap").isEmpty());
        QVERIFY(!findWindow(gameDisplay, "^GTA: San Andreas$").isEmpty());
        QVERIFY(findWindow(overlayDisplay, "^GTA: San Andreas$").isEmpty());
        QCOMPARE(on(overlayDisplay, "xprop", {"-id", window, "GAMESCOPE_EXTERNAL_OVERLAY"}),
                 QString("GAMESCOPE_EXTERNAL_OVERLAY(CARDINAL) = 1"));
        QVERIFY(on(overlayDisplay, "xwininfo", {"-id", window})
                    .contains("Override Redirect State: yes"));
        const QString geometry = on(overlayDisplay, "xdotool", {"getwindowgeometry", window});
        QVERIFY2(geometry.contains("Position: 24,700") && geometry.contains("Geometry: 300x300"),
                 qPrintable(geometry));

        // CJ stands in one of the map's quadrants: the disc shows its colour around him.
        QTRY_VERIFY_WITH_TIMEOUT(
            [] {
                const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
                const QPoint centre(24 + 150, 700 + 150);
                int mapped = 0;
                // The test's small map is magnified so much that it shows as faint as it goes.
                const double f = desktop::style::faintestMap;
                const QColor ground = testimages::gridColor;
                for (const QColor &quadrant : {testimages::topLeft, testimages::topRight,
                                               testimages::bottomLeft, testimages::bottomRight}) {
                    const QColor faded(int(f * quadrant.red() + (1 - f) * ground.red()),
                                       int(f * quadrant.green() + (1 - f) * ground.green()),
                                       int(f * quadrant.blue() + (1 - f) * ground.blue()));
                    mapped += pixelsNear(shot, faded, centre + QPoint(40, -60), 10);
                }
                return mapped > 300;
            }(),
            10000);
        QCOMPARE(velmap.state(), QProcess::Running);
        stop(velmap);
    }

    // The O key of the map window opens the overlay beside it and closes it again.
    void oKeyOpensAndCloses()
    {
        StandinProcess game;
        QVERIFY(game.ready());
        QProcess velmap;
        QVERIFY(startVelmap(velmap, m_dir.path(), {}));
        QString map;
        QTRY_VERIFY_WITH_TIMEOUT(!(map = findWindow(gameDisplay, "^GTA:SA found")).isEmpty(),
                                 15000);
        QVERIFY(findWindow(gameDisplay, "^velmap overlay$").isEmpty());
        for (const bool open : {true, false, true}) {
            on(gameDisplay, "xdotool", {"windowfocus", "--sync", map});
            on(gameDisplay, "xdotool", {"key", "o"});
            QTRY_COMPARE_WITH_TIMEOUT(findWindow(gameDisplay, "^velmap overlay$").isEmpty(), !open,
                                      10000);
            QVERIFY(!findWindow(gameDisplay, "^GTA:SA found").isEmpty());
        }
        stop(velmap);
    }
};

int main(int argc, char **argv)
{
    // Each server picks a free display number when made: the second after the first runs.
    PrivateXServer game({"-screen", "0", "1024x768x24"});
    const bool gameStarted = game.start();
    PrivateXServer overlay({"-screen", "0", "1024x1024x24"});
    if (!gameStarted || !overlay.start()) {
        std::fprintf(stderr, "no private X servers\n");
        return 1;
    }
    gameDisplay = QByteArray::fromStdString(game.display());
    overlayDisplay = QByteArray::fromStdString(overlay.display());
    // This test looks at the overlay's display; the stand-in, a child, opens on the game's.
    qputenv("DISPLAY", overlayDisplay);
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    qputenv("DISPLAY", gameDisplay);
    OverlayAppTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "OverlayAppTest.moc"
