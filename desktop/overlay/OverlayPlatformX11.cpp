#include "desktop/overlay/OverlayPlatform.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QWidget>
#include <cstdlib>
#include <string>
#include <xcb/xcb.h>

namespace desktop {

namespace {

xcb_atom_t internAtom(xcb_connection_t *connection, const std::string &name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str()),
        nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return atom;
}

// Raises in one second at most: another window that also insists on the top would otherwise keep
// both servers and both programs busy.
constexpr int raisesPerSecond = 20;

} // namespace

// A connection of the overlay's own to its display: Qt's takes every event it reads, and the
// stacking of other programs' windows is none of Qt's business.
struct OverlayPlatform::Native
{
    QWidget *window = nullptr;
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = XCB_NONE;
    xcb_atom_t gamescope = XCB_NONE;
    xcb_atom_t compositorSelection = XCB_NONE;
    std::unique_ptr<QSocketNotifier> notifier;
    // The second in which the raises are counted.
    QElapsedTimer raiseWindow;
    int raises = 0;

    xcb_window_t id() const
    {
        return window->internalWinId() != 0 ? static_cast<xcb_window_t>(window->internalWinId())
                                            : XCB_NONE;
    }

    // Qt's requests about the window, its creation first, reach the server before ours.
    static void flushQt()
    {
        if (auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
            xcb_flush(x11->connection());
    }

    bool onTop()
    {
        xcb_query_tree_reply_t *tree =
            xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
        if (!tree)
            return true;
        const int count = xcb_query_tree_children_length(tree);
        const xcb_window_t *children = xcb_query_tree_children(tree);
        // Children come bottom first.
        const bool top = count == 0 || children[count - 1] == id();
        std::free(tree);
        return top;
    }

    void raise()
    {
        if (id() == XCB_NONE || !window->isVisible() || onTop())
            return;
        if (!raiseWindow.isValid() || raiseWindow.elapsed() >= 1000) {
            raiseWindow.start();
            raises = 0;
        }
        if (++raises > raisesPerSecond)
            return;
        const std::uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(connection, id(), XCB_CONFIG_WINDOW_STACK_MODE, &above);
        xcb_flush(connection);
    }

    void readEvents()
    {
        bool restacked = false;
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
            switch (event->response_type & 0x7F) {
            case XCB_CONFIGURE_NOTIFY:
            case XCB_MAP_NOTIFY:
            case XCB_CIRCULATE_NOTIFY:
                restacked = true;
                break;
            default:
                break;
            }
            std::free(event);
        }
        if (restacked)
            raise();
    }
};

OverlayPlatform::OverlayPlatform(QWidget *window, const QByteArray &display)
    : m_native(std::make_unique<Native>())
{
    m_native->window = window;
    // Only an X11 window of Qt's is one the X server knows by its id.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    int screenNumber = 0;
    xcb_connection_t *connection =
        xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screenNumber);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    m_native->connection = connection;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; screens.rem > 0 && i < screenNumber; ++i)
        xcb_screen_next(&screens);
    m_native->root = screens.data->root;
    m_native->gamescope = internAtom(connection, "GAMESCOPE_EXTERNAL_OVERLAY");
    m_native->compositorSelection =
        internAtom(connection, "_NET_WM_CM_S" + std::to_string(screenNumber));
    // Every top-level window's raise, map and restack, to come back above it.
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, m_native->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
    m_native->notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection),
                                                           QSocketNotifier::Read);
    connect(m_native->notifier.get(), &QSocketNotifier::activated, this,
            [this] { m_native->readEvents(); });
}

OverlayPlatform::~OverlayPlatform()
{
    m_native->notifier.reset();
    if (m_native->connection)
        xcb_disconnect(m_native->connection);
}

void OverlayPlatform::prepare()
{
    Native &n = *m_native;
    if (!n.connection || n.id() == XCB_NONE)
        return;
    Native::flushQt();
    // gamescope shows the one window that carries it over the game and lets input through; any
    // other desktop ignores it.
    const std::uint32_t one = 1;
    xcb_change_property(n.connection, XCB_PROP_MODE_REPLACE, n.id(), n.gamescope, XCB_ATOM_CARDINAL,
                        32, 1, &one);
    xcb_flush(n.connection);
    n.raise();
}

bool OverlayPlatform::composited()
{
    Native &n = *m_native;
    if (!n.connection || n.compositorSelection == XCB_NONE)
        return false;
    xcb_get_selection_owner_reply_t *reply = xcb_get_selection_owner_reply(
        n.connection, xcb_get_selection_owner(n.connection, n.compositorSelection), nullptr);
    const bool owned = reply && reply->owner != XCB_NONE;
    std::free(reply);
    return owned;
}

QString OverlayPlatform::hidden()
{
    return {};
}

} // namespace desktop
