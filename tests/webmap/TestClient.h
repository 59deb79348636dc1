#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

// A plain TCP client on loopback that says exactly the bytes a test gives it.
class TestClient
{
public:
    // source: the loopback address to connect from, 127.0.0.1 when empty.
    explicit TestClient(unsigned short port, int receiveBuffer = 0, const char *source = nullptr);
    ~TestClient();
    TestClient(const TestClient &) = delete;
    TestClient &operator=(const TestClient &) = delete;

    bool connected() const { return m_fd >= 0; }
    bool send(const std::string &bytes);
    // Reads until the server closes or the time is up.
    std::string readAll(std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Reads one HTTP response (headers and a Content-Length body).
    std::string readResponse(std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Reads until at least this many bytes came, the server closed or the time is up.
    std::string readAtLeast(std::size_t bytes, std::chrono::milliseconds limit);
    // True when the server closed (end of stream or reset) within the time, after any data.
    bool closedWithin(std::chrono::milliseconds limit);
    // Whether the server has closed by now, without waiting; what it sent is dropped.
    bool closedNow();

private:
    // Appends what one read brings: its size, 0 when the server closed, -1 when time is up.
    int receive(std::string &into, std::chrono::steady_clock::time_point deadline);

    // A Winsock SOCKET fits too; INVALID_SOCKET is -1 here.
    std::intptr_t m_fd = -1;
    std::string m_pending;
};

// "HTTP/1.1 200 OK..." -> 200; 0 when there is no status line.
int statusOf(const std::string &response);
std::string headerOf(const std::string &response, const std::string &name);
std::string bodyOf(const std::string &response);
// A WebSocket upgrade of /live; origin: the page's own when unset, none when empty.
std::string upgradeRequest(const std::string &host, std::optional<std::string> origin = {});
// A text frame as a client sends it, masked; short payloads only.
std::string clientText(const std::string &payload);
