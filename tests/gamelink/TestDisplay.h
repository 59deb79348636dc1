#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct xcb_connection_t;

// Windows this test process owns on $DISPLAY, with exactly the title properties a case needs,
// and a stand-in for a window manager's client list on the root window.
class TestDisplay
{
public:
    TestDisplay();
    ~TestDisplay();
    TestDisplay(const TestDisplay &) = delete;
    TestDisplay &operator=(const TestDisplay &) = delete;

    bool connected() const;
    // Properties left out are not set at all.
    std::uint32_t createWindow(const std::optional<std::string> &netWmName,
                               const std::optional<std::string> &wmName,
                               std::optional<std::uint32_t> netWmPid = std::nullopt);
    void setClientList(const std::vector<std::uint32_t> &windows);
    void setTitle(std::uint32_t window, const std::string &netWmName);
    void destroyWindow(std::uint32_t window);

private:
    std::uint32_t atom(const char *name);
    void sync();

    xcb_connection_t *m_connection = nullptr;
    std::uint32_t m_root = 0;
    std::vector<std::uint32_t> m_windows;
    bool m_clientListSet = false;
};
