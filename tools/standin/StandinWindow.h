#pragma once

#include <string>

struct xcb_connection_t;

// The stand-in's top-level window, titled and owned as the game's would be.
class StandinWindow
{
public:
    // Connects to $DISPLAY, maps the window and waits until the server shows it. Throws
    // std::runtime_error without a display.
    explicit StandinWindow(const std::string &title);
    ~StandinWindow();
    StandinWindow(const StandinWindow &) = delete;
    StandinWindow &operator=(const StandinWindow &) = delete;

    int fileDescriptor() const;
    // Drains pending events; false once the connection is gone.
    bool processEvents();
    // Mouse button presses the window received: what reaches the game through an overlay.
    int clicks() const { return m_clicks; }

private:
    xcb_connection_t *m_connection = nullptr;
    int m_clicks = 0;
};
