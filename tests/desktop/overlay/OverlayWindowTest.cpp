// The overlay over a full-screen game: on an X server of the test's own with openbox, beside
// the stand-in game whose window the window manager made full screen, read back through the X
// server as another program on the desktop would see it.

#include "desktop/Style.h"
#include "desktop/map/Velmap.h"
#include "desktop/overlay/Overlay.h"
#include "gamelink/GameLayout.h"
#include "tests/desktop/TestImages.h"
#include "tests/gamelink/PrivateXServer.h"
#include "tests/gamelink/StandinProcess.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <xcb/xcb.h>

using desktop::Overlay;

namespace {

xcb_atom_t atom(xcb_connection_t *x, const char *name)
{
    auto *reply = xcb_intern_atom_reply(
        x, xcb_intern_atom(x, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return a;
}

QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The X server as seen from outside the overlay: a connection of the test's own.
class Desktop
{
public:
    Desktop() : m_x(xcb_connect(nullptr, nullptr))
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_x)).data->root;
    }
    ~Desktop() { xcb_disconnect(m_x); }
    Desktop(const Desktop &) = delete;
    Desktop &operator=(const Desktop &) = delete;

    // The game's own window, by its title.
    xcb_window_t game() const
    {
        const QString found = run("xdotool", {"search", "--name", "^GTA: San Andreas$"});
        return found.isEmpty() ? XCB_NONE : found.split('\n').first().toUInt();
    }
    // The top-level window holding it: the window manager's frame.
    xcb_window_t topLevel(xcb_window_t window) const
    {
        for (;;) {
            auto *tree = xcb_query_tree_reply(m_x, xcb_query_tree(m_x, window), nullptr);
            if (!tree)
                return XCB_NONE;
            const xcb_window_t parent = tree->parent;
            std::free(tree);
            if (parent == m_root || parent == XCB_NONE)
                return window;
            window = parent;
        }
    }
    // Place in the stacking order among the top-level windows, bottom first; -1 when not there.
    int stackIndex(xcb_window_t window) const
    {
        auto *tree = xcb_query_tree_reply(m_x, xcb_query_tree(m_x, m_root), nullptr);
        int index = -1;
        const xcb_window_t *children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
            if (children[i] == window)
                index = i;
        std::free(tree);
        return index;
    }
    bool viewable(xcb_window_t window, bool *overrideRedirect = nullptr) const
    {
        auto *attributes =
            xcb_get_window_attributes_reply(m_x, xcb_get_window_attributes(m_x, window), nullptr);
        if (!attributes)
            return false;
        const bool shown = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        if (overrideRedirect)
            *overrideRedirect = attributes->override_redirect != 0;
        std::free(attributes);
        return shown;
    }
    // Asks the window manager for full screen, as a game's own request would.
    void fullScreen(xcb_window_t window)
    {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = atom(m_x, "_NET_WM_STATE");
        message.data.data32[0] = 1; // add
        message.data.data32[1] = atom(m_x, "_NET_WM_STATE_FULLSCREEN");
        message.data.data32[3] = 1;
        xcb_send_event(m_x, 0, m_root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char *>(&message));
        xcb_flush(m_x);
    }
    QRect geometry(xcb_window_t window) const
    {
        auto *g = xcb_get_geometry_reply(m_x, xcb_get_geometry(m_x, window), nullptr);
        if (!g)
            return {};
        auto *t = xcb_translate_coordinates_reply(
            m_x, xcb_translate_coordinates(m_x, window, m_root, 0, 0), nullptr);
        const QRect r(t ? t->dst_x : g->x, t ? t->dst_y : g->y, g->width, g->height);
        std::free(t);
        std::free(g);
        return r;
    }
    // Raises a window above every other, as a game that takes the front does.
    void raise(xcb_window_t window)
    {
        const std::uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(m_x, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        xcb_flush(m_x);
    }
    // The game draws one colour over its whole window.
    void paint(xcb_window_t window, QColor colour)
    {
        const std::uint32_t pixel = colour.rgb() & 0xFFFFFFu;
        xcb_change_window_attributes(m_x, window, XCB_CW_BACK_PIXEL, &pixel);
        xcb_clear_area(m_x, 0, window, 0, 0, 0, 0);
        xcb_flush(m_x);
    }
    std::optional<std::uint32_t> cardinal(xcb_window_t window, const char *name) const
    {
        auto *reply = xcb_get_property_reply(
            m_x, xcb_get_property(m_x, 0, window, atom(m_x, name), XCB_ATOM_CARDINAL, 0, 1),
            nullptr);
        std::optional<std::uint32_t> value;
        if (reply && xcb_get_property_value_length(reply) == 4)
            value = *static_cast<const std::uint32_t *>(xcb_get_property_value(reply));
        std::free(reply);
        return value;
    }
    bool compositorRuns() const
    {
        auto *reply = xcb_get_selection_owner_reply(
            m_x, xcb_get_selection_owner(m_x, atom(m_x, "_NET_WM_CM_S0")), nullptr);
        const bool owned = reply && reply->owner != XCB_NONE;
        std::free(reply);
        return owned;
    }

private:
    xcb_connection_t *m_x;
    xcb_window_t m_root = XCB_NONE;
};

QImage screenshot()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

// Pixels of a colour within a square around a point.
int pixelsNear(const QImage &frame, QColor colour, QPoint centre, int radius)
{
    int count = 0;
    for (int y = centre.y() - radius; y <= centre.y() + radius; ++y)
        for (int x = centre.x() - radius; x <= centre.x() + radius; ++x)
            if (frame.rect().contains(x, y) && testimages::near(frame.pixelColor(x, y), colour, 6))
                ++count;
    return count;
}

QString name(QColor c)
{
    return c.name();
}

} // namespace

class OverlayWindowTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    desktop::MapImages m_images;
    Desktop m_desktop;

    // The stand-in, full screen through the window manager, and its window.
    struct FullScreenGame
    {
        StandinProcess process;
        xcb_window_t window = XCB_NONE;
    };
    bool startGame(FullScreenGame &game)
    {
        if (!game.process.ready())
            return false;
        QDeadlineTimer deadline(10000);
        while ((game.window = m_desktop.game()) == XCB_NONE && !deadline.hasExpired())
            QTest::qWait(50);
        if (game.window == XCB_NONE)
            return false;
        m_desktop.fullScreen(game.window);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        while (m_desktop.geometry(game.window) != screen && !deadline.hasExpired())
            QTest::qWait(50);
        return m_desktop.geometry(game.window) == screen;
    }

    std::unique_ptr<Overlay> makeOverlay(Overlay::Options options = {})
    {
        auto overlay = std::make_unique<Overlay>(options);
        overlay->setImages(m_images);
        overlay->show();
        return overlay;
    }

    // CJ where the test wants him; the overlay's link has seen it once its text names an item.
    static bool placeCj(FullScreenGame &game, Overlay &overlay, double x, double y)
    {
        std::ostringstream move;
        move << "move " << x << ' ' << y << " 10";
        if (game.process.command(move.str()) != "ok")
            return false;
        QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired()) {
            QTest::qWait(50);
            const auto items = overlay.snapshot()->items();
            if (!items.empty() && overlay.snapshot()->playerKnown() &&
                std::abs(items.front().x - x) < 1 && std::abs(items.front().y - y) < 1)
                return true;
        }
        return false;
    }

    // A point of the disc where only the map shows: no item near CJ, off the pointer, the rim
    // and the text.
    static QPoint mapPoint(const Overlay &overlay)
    {
        return overlay.geometry().topLeft() +
               QPoint(overlay.width() * 3 / 4 - 10, overlay.height() * 3 / 10);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(testimages::writeAll(m_dir.path()));
        QString failed;
        QVERIFY2(m_images.load(m_dir.path() + "/", &failed), qPrintable(failed));
    }

    // Unmanaged, mapped, over the full-screen game and back over it when the game is raised;
    // clicks at its centre reach the game, and it carries gamescope's property.
    void staysOverTheGameAndLetsClicksThrough()
    {
        FullScreenGame game;
        QVERIFY(startGame(game));
        const auto overlay = makeOverlay();
        const auto id = static_cast<xcb_window_t>(overlay->winId());
        QTRY_VERIFY(m_desktop.viewable(id));
        bool unmanaged = false;
        m_desktop.viewable(id, &unmanaged);
        QVERIFY(unmanaged);
        QCOMPARE(m_desktop.cardinal(id, "GAMESCOPE_EXTERNAL_OVERLAY"), std::optional(1u));
        QCOMPARE(overlay->windowTitle(), QString("velmap overlay"));
        // At the middle of the left edge, off the game's HUD in its corners.
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QCOMPARE(overlay->geometry(), QRect(24, (screen.height() - 256) / 2, 256, 256));
        for (const QRect &hud : desktop::OverlayPlacement::hud(screen))
            QVERIFY(!overlay->geometry().intersects(hud));
        const xcb_window_t frame = m_desktop.topLevel(game.window);
        QTRY_VERIFY(m_desktop.stackIndex(id) > m_desktop.stackIndex(frame));

        m_desktop.raise(frame);
        QTRY_VERIFY(m_desktop.stackIndex(id) > m_desktop.stackIndex(frame));
        // Raised again and again, as a game that keeps taking the front: each time it comes
        // back, the thirtieth time as the first.
        for (int i = 0; i < 30; ++i) {
            QTest::qWait(70);
            m_desktop.raise(frame);
            QTRY_VERIFY2(m_desktop.stackIndex(id) > m_desktop.stackIndex(frame),
                         qPrintable(QString::number(i)));
        }

        const QPoint centre = overlay->geometry().center();
        QCOMPARE(game.process.command("clicks"), std::string("clicks 0"));
        run("xdotool",
            {"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "1"});
        QTRY_COMPARE(game.process.command("clicks"), std::string("clicks 1"));
        QVERIFY(!overlay->isActiveWindow());

        // A window Qt creates anew carries the property too.
        overlay->hide();
        overlay->windowHandle()->destroy();
        overlay->show();
        const auto recreated = static_cast<xcb_window_t>(overlay->winId());
        QVERIFY(recreated != id);
        QTRY_VERIFY(m_desktop.viewable(recreated));
        QCOMPARE(m_desktop.cardinal(recreated, "GAMESCOPE_EXTERNAL_OVERLAY"), std::optional(1u));
        QTRY_VERIFY(m_desktop.stackIndex(recreated) > m_desktop.stackIndex(frame));
    }

    // Without a compositing manager the overlay is opaque and round; with one, its map blends
    // with the game beneath it.
    void roundWithoutACompositorBlendedWithOne()
    {
        FullScreenGame game;
        QVERIFY(startGame(game));
        const auto overlay = makeOverlay();
        QVERIFY(placeCj(game, *overlay, 100, 100));
        QVERIFY(!m_desktop.compositorRuns());
        const QPoint sample = mapPoint(*overlay);
        const QPoint corner = overlay->geometry().topLeft() + QPoint(3, 3);
        const QColor red(220, 30, 30);
        const QColor blue(30, 30, 220);
        const auto shot = [&](QColor colour) {
            m_desktop.paint(game.window, colour);
            QTest::qWait(400);
            return screenshot();
        };
        QImage onRed = shot(red);
        QImage onBlue = shot(blue);
        // The corners show the game; the disc shows the map alone, whatever lies under it.
        QCOMPARE(name(onRed.pixelColor(corner)), name(red));
        QCOMPARE(name(onBlue.pixelColor(corner)), name(blue));
        QCOMPARE(name(onRed.pixelColor(sample)), name(onBlue.pixelColor(sample)));
        // The test's small map is magnified many times: faded toward the ground.
        const double fade = overlay->mapFade();
        QVERIFY(fade < 1.0);
        const auto over = [fade](int map, int ground) {
            return int(fade * map + (1 - fade) * ground);
        };
        const QColor seen(over(testimages::topRight.red(), testimages::gridColor.red()),
                          over(testimages::topRight.green(), testimages::gridColor.green()),
                          over(testimages::topRight.blue(), testimages::gridColor.blue()));
        QVERIFY2(testimages::near(onRed.pixelColor(sample), seen, 12),
                 qPrintable(name(onRed.pixelColor(sample))));

        QProcess compositor;
        compositor.start("xcompmgr", {});
        QVERIFY(compositor.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(m_desktop.compositorRuns(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(overlay->composited(), 5000);
        onRed = shot(red);
        onBlue = shot(blue);
        compositor.kill();
        compositor.waitForFinished();
        QCOMPARE(name(onRed.pixelColor(corner)), name(red));
        QCOMPARE(name(onBlue.pixelColor(corner)), name(blue));
        const QColor a = onRed.pixelColor(sample);
        const QColor b = onBlue.pixelColor(sample);
        QVERIFY2(a != b, qPrintable(name(a)));
        // 70 % of the map's green over 30 % of the game.
        QVERIFY2(a.red() > b.red() + 30 && b.blue() > a.blue() + 30,
                 qPrintable(name(a) + " " + name(b)));
        QVERIFY2(std::abs(a.green() - (0.7 * seen.green() + 0.3 * red.green())) < 16,
                 qPrintable(name(a)));
        QTRY_VERIFY_WITH_TIMEOUT(!overlay->composited(), 5000);
    }

    // The camera turns the disc: an item 200 m north of CJ lies above the centre while the
    // camera looks north, to its left while it looks east, to its right while it looks west.
    void turnsWithTheCamera()
    {
        FullScreenGame game;
        QVERIFY(startGame(game));
        Overlay::Options options;
        options.range = 600; // 200 m is 85 px from the centre of the 256 disc
        const auto overlay = makeOverlay(options);
        QTRY_VERIFY(overlay->snapshot()->items().size() > 1);
        const gamelink::MapItem item = overlay->snapshot()->items()[1];
        const double x = item.x;
        const double y = item.y;
        QVERIFY(placeCj(game, *overlay, x, y - 200));
        const QColor icon = testimages::iconColors[static_cast<std::size_t>(item.kind)];
        const QPoint centre = overlay->geometry().topLeft() + QPoint(128, 128);
        const int d = qRound(200.0 * 256 / 600);
        struct Case
        {
            const char *view;
            QPoint at;
        };
        const Case cases[] = {{"0", {0, -d}}, {"90", {-d, 0}}, {"270", {d, 0}}};
        for (const Case &c : cases) {
            QCOMPARE(game.process.command(std::string("view ") + c.view), std::string("ok"));
            QTRY_VERIFY2_WITH_TIMEOUT(pixelsNear(screenshot(), icon, centre + c.at, 4) > 40, c.view,
                                      5000);
            // Nowhere else around CJ at that distance.
            const QImage frame = screenshot();
            for (const Case &other : cases)
                if (other.at != c.at)
                    QCOMPARE(pixelsNear(frame, icon, centre + other.at, 4), 0);
            QVERIFY2(!overlay->text().startsWith("north up"), qPrintable(overlay->text()));
        }
        // CJ's pointer along his heading, turned with the camera as well: facing east while
        // the camera looks north, its tip is right of the centre; looking east too, above it.
        // The tip is the only part of the pointer's black outline that far from the centre.
        const auto tip = [&] {
            const QImage frame = screenshot();
            QPointF sum;
            int count = 0;
            for (int dy = -16; dy <= 16; ++dy)
                for (int dx = -16; dx <= 16; ++dx)
                    if (std::hypot(dx, dy) >= 11 && std::hypot(dx, dy) <= 16 &&
                        testimages::near(frame.pixelColor(centre + QPoint(dx, dy)), Qt::black,
                                         70)) {
                        sum += QPointF(dx, dy);
                        ++count;
                    }
            return count > 0 ? sum / count : QPointF();
        };
        QCOMPARE(game.process.command("heading 90"), std::string("ok"));
        QCOMPARE(game.process.command("view 0"), std::string("ok"));
        QTRY_VERIFY2(tip().x() > 9 && std::abs(tip().y()) < 2,
                     qPrintable(QString("%1 %2").arg(tip().x()).arg(tip().y())));
        QCOMPARE(game.process.command("view 90"), std::string("ok"));
        QTRY_VERIFY2(tip().y() < -9 && std::abs(tip().x()) < 2,
                     qPrintable(QString("%1 %2").arg(tip().x()).arg(tip().y())));

        // A vertical camera names no bearing: north up, and the text says so.
        QCOMPARE(game.process.command("view 0 0 -1"), std::string("ok"));
        QTRY_VERIFY(overlay->text().startsWith("north up: "));
        QTRY_VERIFY(pixelsNear(screenshot(), icon, centre + QPoint(0, -d), 4) > 40);
    }

    // Beyond the range, an item is an arrow of its kind's colour on the rim, in its direction;
    // when the game goes, only the not-running text is left, and it comes back with the game.
    void arrowsOnTheRimAndTheGameGone()
    {
        FullScreenGame game;
        QVERIFY(startGame(game));
        const auto overlay = makeOverlay();
        QTRY_VERIFY(overlay->snapshot()->items().size() > 1);
        const gamelink::MapItem item = overlay->snapshot()->items()[1];
        const double x = item.x;
        const double y = item.y;
        QVERIFY(placeCj(game, *overlay, x - 400, y));
        QCOMPARE(game.process.command("view 0"), std::string("ok"));
        const QColor icon = testimages::iconColors[static_cast<std::size_t>(item.kind)];
        const QPoint centre = overlay->geometry().topLeft() + QPoint(128, 128);
        // East of CJ with the camera north: on the right-hand rim, about 9 px in.
        QTRY_VERIFY(pixelsNear(screenshot(), icon, centre + QPoint(128 - 12, 0), 4) > 10);
        QCOMPARE(pixelsNear(screenshot(), icon, centre + QPoint(-128 + 12, 0), 4), 0);
        // Looking south, east is on the left.
        QCOMPARE(game.process.command("view 180"), std::string("ok"));
        QTRY_VERIFY(pixelsNear(screenshot(), icon, centre + QPoint(-128 + 12, 0), 4) > 10);

        game.process.kill();
        QTRY_COMPARE_WITH_TIMEOUT(overlay->text(), QString("GTA:SA NOT running?!"), 5000);
        QTest::qWait(300);
        const QImage gone = screenshot();
        QCOMPARE(pixelsNear(gone, icon, centre + QPoint(-128 + 12, 0), 8), 0);
        QCOMPARE(pixelsNear(gone, testimages::topRight, centre, 60), 0);
        QCOMPARE(pixelsNear(gone, testimages::topLeft, centre, 60), 0);

        FullScreenGame again;
        QVERIFY(startGame(again));
        QTRY_VERIFY_WITH_TIMEOUT(overlay->text() != QString("GTA:SA NOT running?!"), 5000);
    }

    // A still game is painted once; a turn of the camera paints again. While the demo drives,
    // a paint a look at most.
    void paintsOnlyWhatChanged()
    {
        StandinProcess still;
        QVERIFY(still.ready());
        const auto overlay = makeOverlay();
        QTRY_VERIFY(overlay->snapshot()->playerKnown() && overlay->paints() > 0);
        QTest::qWait(500);
        const int settled = overlay->paints();
        QTest::qWait(2000);
        QCOMPARE(overlay->paints(), settled);
        QCOMPARE(still.command("view 90"), std::string("ok"));
        QTRY_VERIFY(overlay->paints() > settled);
        still.kill();
        QTRY_COMPARE_WITH_TIMEOUT(overlay->text(), QString("GTA:SA NOT running?!"), 5000);

        StandinProcess demo({"--scenario", "demo"});
        QVERIFY(demo.ready());
        QTRY_VERIFY_WITH_TIMEOUT(overlay->snapshot()->playerKnown(), 5000);
        QTest::qWait(300);
        const int before = overlay->paints();
        QElapsedTimer clock;
        clock.start();
        QTest::qWait(3000);
        const int painted = overlay->paints() - before;
        const double seconds = double(clock.elapsed()) / 1000.0;
        QVERIFY2(painted >= 5, qPrintable(QString::number(painted)));
        QVERIFY2(painted <= int(seconds * 1000 / desktop::Overlay::tickMs) + 1,
                 qPrintable(QString("%1 in %2 s").arg(painted).arg(seconds)));
    }

    // With the map window open, the overlay shows the map's kinds and its route: the next
    // stop named and the line toward it from CJ.
    void followsTheMapsKindsAndRoute()
    {
        StandinProcess game;
        QVERIFY(game.ready());
        desktop::Velmap map(512, m_images);
        map.show();
        QVERIFY(QTest::qWaitForWindowExposed(&map));
        const auto overlay = makeOverlay();
        overlay->follow(&map.choices());
        QTRY_VERIFY(overlay->snapshot()->playerKnown());
        QVERIFY2(!overlay->text().contains("next "), qPrintable(overlay->text()));
        QTest::keyClick(&map, Qt::Key_R);
        QTRY_VERIFY2(overlay->text().startsWith("next "), qPrintable(overlay->text()));
        const QColor route = desktop::style::route;
        const QPoint centre = overlay->geometry().center();
        QTRY_VERIFY(pixelsNear(screenshot(), route, centre, 30) > 20);
        // Tags alone on the map: the route, and so the overlay, leads to a tag.
        QTest::keyClick(&map, Qt::Key_2, Qt::ControlModifier);
        QTRY_VERIFY2(overlay->text().startsWith("next tag #"), qPrintable(overlay->text()));
        QTest::keyClick(&map, Qt::Key_R);
        QTRY_VERIFY2(overlay->text().startsWith("tag #"), qPrintable(overlay->text()));
        QTRY_COMPARE(pixelsNear(screenshot(), route, centre, 30), 0);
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
        if (run("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id"))
            return true;
        QThread::msleep(50);
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    PrivateXServer server({"-screen", "0", "1280x1024x24", "+extension", "Composite"});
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
        OverlayWindowTest test;
        status = QTest::qExec(&test, argc, argv);
    }
    wm.kill();
    wm.waitForFinished();
    return status;
}

#include "OverlayWindowTest.moc"
