/*
 * Drives the X server named by $DISPLAY through XCB to stage windows for tests: windows under the
 * screen's root with chosen _NET_WM_NAME, WM_NAME and _NET_WM_PID properties, and the root's
 * _NET_CLIENT_LIST. Each change is followed by sync(), a round trip that returns only once the
 * server has handled all earlier requests, so another connection sees the change as soon as the
 * call returns. The destructor removes the windows still in m_windows and, if this object set it,
 * the client list.
 */
#include "tests/gamelink/TestDisplay.h"

#include <cstdlib>
#include <cstring>
#include <vector>
#include <xcb/xcb.h>

TestDisplay::TestDisplay()
{
    int screenNumber = 0;
    // A busy server now and then resets a connection it has just accepted.
    for (int attempt = 1;; ++attempt) {
        m_connection = xcb_connect(nullptr, &screenNumber);
        // At most three connects, and a retry happens only on XCB_CONN_ERROR; any other error or
        // success ends the loop.
        if (xcb_connection_has_error(m_connection) != XCB_CONN_ERROR || attempt == 3)
            break;
        xcb_disconnect(m_connection);
    }
    // On failure m_root is left unset; callers must check connected() before using the display.
    if (xcb_connection_has_error(m_connection))
        return;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    // screenNumber comes from the display string (:1.0 gives 0), and rem keeps the walk within the
    // screens the server has.
    for (int i = 0; screens.rem > 0 && i < screenNumber; ++i)
        xcb_screen_next(&screens);
    m_root = screens.data->root;
}

TestDisplay::~TestDisplay()
{
    if (connected()) {
        for (std::uint32_t window : m_windows)
            xcb_destroy_window(m_connection, window);
        // The client list is deleted only if this object set it, so a list set by anyone else is
        // left alone.
        if (m_clientListSet)
            xcb_delete_property(m_connection, m_root, atom("_NET_CLIENT_LIST"));
        sync();
    }
    // The connection is released even when it failed, since xcb_connect always returns an object
    // that must be freed.
    xcb_disconnect(m_connection);
}

bool TestDisplay::connected() const
{
    return xcb_connection_has_error(m_connection) == 0;
}

std::uint32_t TestDisplay::atom(const char *name)
{
    // only_if_exists is 0, so a missing atom is created; the result is 0 when no reply came. Each
    // call is a round trip to the server.
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        m_connection,
        xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    const std::uint32_t value = reply ? reply->atom : 0;
    std::free(reply);
    return value;
}

void TestDisplay::sync()
{
    // GetInputFocus is used only because it is a cheap request that has a reply.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

std::uint32_t TestDisplay::createWindow(const std::optional<std::string> &netWmName,
                                        const std::optional<std::string> &wmName,
                                        std::optional<std::uint32_t> netWmPid)
{
    const xcb_window_t window = xcb_generate_id(m_connection);
    // Each window is 50 by 50 at the root's origin. An absent optional leaves that property off,
    // so a test can stage a window with only one kind of title, or no pid.
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_root, 0, 0, 50, 50, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    if (netWmName)
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_NAME"),
                            atom("UTF8_STRING"), 8, static_cast<std::uint32_t>(netWmName->size()),
                            netWmName->data());
    if (wmName)
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME,
                            XCB_ATOM_STRING, 8, static_cast<std::uint32_t>(wmName->size()),
                            wmName->data());
    if (netWmPid)
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_PID"),
                            XCB_ATOM_CARDINAL, 32, 1, &*netWmPid);
    xcb_map_window(m_connection, window);
    sync();
    m_windows.push_back(window);
    return window;
}

void TestDisplay::setClientList(const std::vector<std::uint32_t> &windows)
{
    // The whole list is replaced; an empty vector sets an empty list rather than removing the
    // property.
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_root, atom("_NET_CLIENT_LIST"),
                        XCB_ATOM_WINDOW, 32, static_cast<std::uint32_t>(windows.size()),
                        windows.data());
    m_clientListSet = true;
    sync();
}

void TestDisplay::setTitle(std::uint32_t window, const std::string &netWmName)
{
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_NAME"),
                        atom("UTF8_STRING"), 8, static_cast<std::uint32_t>(netWmName.size()),
                        netWmName.data());
    sync();
}

void TestDisplay::destroyWindow(std::uint32_t window)
{
    xcb_destroy_window(m_connection, window);
    // Removed from m_windows so the destructor does not destroy it a second time.
    std::erase(m_windows, window);
    sync();
}
