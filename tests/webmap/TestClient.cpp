/*
 * Gives tests a raw TCP connection to a loopback server, with the per-platform socket calls kept
 * behind openSocket, closeSocket and pollOne, plus helpers that pick apart HTTP responses and
 * build WebSocket requests and frames. readAll, readResponse, readAtLeast and closedWithin all
 * read through receive, which waits for data until a steady-clock deadline and appends what one
 * recv brings. readResponse keeps any bytes past one response in m_pending, and the next read
 * starts from them, so pipelined responses on one connection are not lost.
 */
#include "tests/webmap/TestClient.h"

#include <algorithm>
#include <cctype>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
using Socket = SOCKET;
using Length = int;
constexpr int sendFlags = 0;

Socket openSocket()
{
    // Winsock counts its users; the first one starts it.
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started ? ::socket(AF_INET, SOCK_STREAM, 0) : INVALID_SOCKET;
}
void closeSocket(Socket s)
{
    ::closesocket(s);
}
int pollOne(Socket s, int timeoutMs)
{
    WSAPOLLFD p{s, POLLRDNORM, 0};
    return WSAPoll(&p, 1, timeoutMs);
}
#else
using Socket = int;
using Length = std::size_t;
// With MSG_NOSIGNAL, a send after the server has closed returns an error instead of raising
// SIGPIPE, so send can report false.
constexpr int sendFlags = MSG_NOSIGNAL;

Socket openSocket()
{
    // SOCK_CLOEXEC keeps the socket out of any child process the test execs.
    return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
}
void closeSocket(Socket s)
{
    ::close(s);
}
int pollOne(Socket s, int timeoutMs)
{
    pollfd p{s, POLLIN, 0};
    return poll(&p, 1, timeoutMs);
}
#endif

// Turns the stored intptr_t back into the platform's socket type.
Socket of(std::intptr_t fd)
{
    return static_cast<Socket>(fd);
}

} // namespace

TestClient::TestClient(unsigned short port, int receiveBuffer, const char *source)
{
    const Socket s = openSocket();
    m_fd = static_cast<std::intptr_t>(s);
    if (m_fd < 0)
        return;
    // The buffer size is set before connect, so it applies from the connection's start.
    if (receiveBuffer > 0)
        ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char *>(&receiveBuffer),
                     sizeof receiveBuffer);
    if (source) {
        sockaddr_in from{};
        from.sin_family = AF_INET;
        ::inet_pton(AF_INET, source, &from.sin_addr);
        // sin_port stays zero, so only the source address is fixed and the system picks the port.
        if (::bind(s, reinterpret_cast<sockaddr *>(&from), sizeof from) != 0) {
            closeSocket(s);
            m_fd = -1;
            return;
        }
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        closeSocket(s);
        m_fd = -1;
    }
}

TestClient::~TestClient()
{
    if (m_fd >= 0)
        closeSocket(of(m_fd));
}

bool TestClient::send(const std::string &bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const auto n = ::send(of(m_fd), bytes.data() + done,
                              static_cast<Length>(bytes.size() - done), sendFlags);
        // A partial send loops for the rest, while an error or a send of nothing gives false.
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

int TestClient::receive(std::string &into, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return -1;
        // A timeout or a poll error loops back, and the next turn returns -1 once the deadline has
        // passed.
        if (pollOne(of(m_fd), static_cast<int>(left.count())) <= 0)
            continue;
        char chunk[65536];
        const auto n = ::recv(of(m_fd), chunk, sizeof chunk, 0);
        // An orderly close and an error such as a reset both give 0.
        if (n <= 0)
            return 0;
        into.append(chunk, static_cast<std::size_t>(n));
        return static_cast<int>(n);
    }
}

std::string TestClient::readAll(std::chrono::milliseconds limit)
{
    // A moved-from string is left in an unspecified state, so clear makes m_pending empty again.
    std::string out = std::move(m_pending);
    m_pending.clear();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (receive(out, deadline) > 0) {
    }
    return out;
}

std::string TestClient::readResponse(std::chrono::milliseconds limit)
{
    std::string out = std::move(m_pending);
    m_pending.clear();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // For example, with "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", end is 34 and total is
        // 34+4+5=43. If 50 bytes arrived, the last 7 go to m_pending. Without Content-Length the
        // body counts as empty.
        const std::size_t end = out.find("\r\n\r\n");
        if (end != std::string::npos) {
            const std::string length = headerOf(out.substr(0, end + 4), "Content-Length");
            const std::size_t total = end + 4 + (length.empty() ? 0 : std::stoul(length));
            if (out.size() >= total) {
                m_pending = out.substr(total);
                out.resize(total);
                return out;
            }
        }
        // On a timeout or close the incomplete bytes are returned, and m_pending stays empty.
        if (receive(out, deadline) <= 0)
            return out;
    }
}

std::string TestClient::readAtLeast(std::size_t bytes, std::chrono::milliseconds limit)
{
    std::string out = std::move(m_pending);
    m_pending.clear();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (out.size() < bytes && receive(out, deadline) > 0) {
    }
    return out;
}

bool TestClient::closedWithin(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        std::string ignored;
        const int n = receive(ignored, deadline);
        // Data is thrown away and reading goes on; a close gives true and the deadline gives
        // false.
        if (n <= 0)
            return n == 0;
    }
}

bool TestClient::closedNow()
{
    for (;;) {
        // The zero timeout never waits; pending data is drained until nothing is readable or recv
        // reports a close.
        if (pollOne(of(m_fd), 0) <= 0)
            return false;
        char chunk[4096];
        if (::recv(of(m_fd), chunk, sizeof chunk, 0) <= 0)
            return true;
    }
}

int statusOf(const std::string &response)
{
    // The size check ensures that substr(9, 3) has three characters, so "HTTP/1.1 404 Not Found"
    // gives 404.
    if (response.rfind("HTTP/1.1 ", 0) != 0 || response.size() < 12)
        return 0;
    return std::stoi(response.substr(9, 3));
}

std::string headerOf(const std::string &response, const std::string &name)
{
    std::string lower = response.substr(0, response.find("\r\n\r\n"));
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The leading CR LF matches only at the start of a header line, never in the status line or
    // inside a value. "Content-Length" becomes "\r\ncontent-length:".
    std::string key = "\r\n" + name + ":";
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::size_t at = lower.find(key);
    if (at == std::string::npos)
        return {};
    // tolower maps one character to one, so offsets found in lower hold in response, and the value
    // keeps its original case.
    const std::size_t start = response.find_first_not_of(' ', at + key.size());
    const std::size_t end = response.find("\r\n", start);
    return response.substr(start, end - start);
}

std::string bodyOf(const std::string &response)
{
    const std::size_t end = response.find("\r\n\r\n");
    // With no blank line there is no body, and an empty string comes back.
    return end == std::string::npos ? std::string() : response.substr(end + 4);
}

std::string upgradeRequest(const std::string &host, std::optional<std::string> origin)
{
    const std::string o = origin.value_or("http://" + host);
    return "GET /live HTTP/1.1\r\nHost: " + host + "\r\n" +
           (o.empty() ? std::string() : "Origin: " + o + "\r\n") +
           "Upgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
}

std::string clientText(const std::string &payload)
{
    const unsigned char mask[4] = {0x12, 0x34, 0x56, 0x78};
    std::string frame;
    // 0x81 is FIN plus opcode 1 (text).
    frame += static_cast<char>(0x81);
    // The mask bit goes with a seven-bit length, so this holds only up to 125 bytes. For example,
    // "hi" gives 0x82.
    frame += static_cast<char>(0x80 | payload.size());
    frame.append(reinterpret_cast<const char *>(mask), 4);
    for (std::size_t i = 0; i < payload.size(); ++i)
        frame += static_cast<char>(payload[i] ^ mask[i % 4]);
    return frame;
}
