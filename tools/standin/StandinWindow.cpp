/*
 * Opens an X connection, creates a 320×240 black top-level window that reports structure and
 * button-press events, and sets its legacy and EWMH titles and its process id. The constructor
 * blocks until the server reports the window mapped. Afterwards the caller polls fileDescriptor()
 * and calls processEvents, which drains queued events, counts button presses and reports whether
 * the connection still holds. The object owns the connection, closing it in the destructor or
 * before the constructor throws.
 */
#include "tools/standin/StandinWindow.h"

#include <algorithm>
#include <cstdlib>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

// Blocks on the server's reply; gives XCB_NONE when no reply comes, and frees the reply either
// way.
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

} // namespace

StandinWindow::StandinWindow(const std::string &title)
{
    int screenNumber = 0;
    m_connection = xcb_connect(nullptr, &screenNumber);
    // xcb_connect returns a connection object even on failure, and that object still has to be
    // disconnected.
    if (xcb_connection_has_error(m_connection)) {
        xcb_disconnect(m_connection);
        throw std::runtime_error("cannot connect to the X display");
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    // Walks to the screen number taken from $DISPLAY; ":0.1" picks the second root.
    for (int i = 0; screens.rem > 0 && i < screenNumber; ++i)
        xcb_screen_next(&screens);
    const xcb_screen_t *screen = screens.data;

    const xcb_window_t window = xcb_generate_id(m_connection);
    const std::uint32_t values[] = {screen->black_pixel,
                                    XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_BUTTON_PRESS};
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 320, 240, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);

    const xcb_atom_t utf8 = internAtom(m_connection, "UTF8_STRING");
    // WM_NAME is typed STRING only for an all-ASCII title; any byte of 0x80 or more switches it to
    // UTF8_STRING, while _NET_WM_NAME is always UTF8_STRING.
    const bool ascii = std::all_of(title.begin(), title.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    const auto length = static_cast<std::uint32_t>(title.size());
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME,
                        ascii ? xcb_atom_t{XCB_ATOM_STRING} : utf8, 8, length, title.data());
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window,
                        internAtom(m_connection, "_NET_WM_NAME"), utf8, 8, length, title.data());
    const auto pid = static_cast<std::uint32_t>(getpid());
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window,
                        internAtom(m_connection, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    xcb_map_window(m_connection, window);
    xcb_flush(m_connection);

    // A window manager may take its time to map it; two seconds is plenty for any.
    pollfd fd{xcb_get_file_descriptor(m_connection), POLLIN, 0};
    // At most 40 rounds of a 50 ms poll; the first MapNotify ends the wait.
    for (int waited = 0; waited < 2000; waited += 50) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            // Masking with 0x7F drops the bit that marks events sent by another client, so those
            // count too.
            const bool mapped = (event->response_type & 0x7F) == XCB_MAP_NOTIFY;
            std::free(event);
            if (mapped)
                return;
        }
        if (xcb_connection_has_error(m_connection))
            break;
        poll(&fd, 1, 50);
    }
    // A throwing constructor runs no destructor, so the connection is closed here.
    xcb_disconnect(m_connection);
    throw std::runtime_error("the window was not mapped");
}

StandinWindow::~StandinWindow()
{
    xcb_disconnect(m_connection);
}

int StandinWindow::fileDescriptor() const
{
    return xcb_get_file_descriptor(m_connection);
}

bool StandinWindow::processEvents()
{
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
        if ((event->response_type & 0x7F) == XCB_BUTTON_PRESS)
            ++m_clicks;
        std::free(event);
    }
    // A nonzero error state means the connection is broken for good.
    return xcb_connection_has_error(m_connection) == 0;
}
