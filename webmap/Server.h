#pragma once

#include "gamelink/TrailRule.h"
#include "webmap/AccessToken.h"
#include "webmap/StateFeed.h"
#include "webmap/WebFiles.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace webmap {

class LiveSession;

// HTTP and WebSocket on one port, on the one thread that runs the io_context. It refreshes the
// feed every 500 ms, every 100 ms while a live client is connected so that the player moves
// smoothly there, and hands each change to the live clients.
class Server
{
public:
    static constexpr int maxConnections = 16;
    static constexpr std::size_t maxHeaderBytes = 8 * 1024;
    static constexpr std::size_t maxBodyBytes = 1024;
    static constexpr std::chrono::seconds requestTime{10};
    static constexpr std::chrono::seconds idleTime{60};
    static constexpr std::chrono::seconds pingInterval{20};
    // A /live client's first message is the token, sent at once by the page.
    static constexpr std::chrono::seconds tokenTime{2};
    static constexpr std::size_t maxTokenMessage = 100;
    static constexpr std::size_t maxQueuedMessages = 8;
    static constexpr std::chrono::milliseconds tickInterval{gamelink::TrailRule::intervalMs};
    static constexpr std::chrono::milliseconds liveTickInterval{100};

    Server(boost::asio::io_context &io, StateFeed &feed, const AccessToken &token,
           const WebFiles &files, bool allowTeleport);

    // Binds and listens; false with a reason when the address can't be had.
    bool listen(const boost::asio::ip::address &address, unsigned short port, std::string &error);
    unsigned short port() const;
    void start();

    // Held by every connection for as long as it lives, HTTP or WebSocket.
    class Slot
    {
    public:
        explicit Slot(Server *server) : m_server(server) {}
        Slot(Slot &&other) noexcept : m_server(std::exchange(other.m_server, nullptr)) {}
        Slot &operator=(Slot &&) = delete;
        ~Slot();

    private:
        Server *m_server;
    };

    StateFeed &feed() { return m_feed; }
    const AccessToken &token() const { return m_token; }
    const WebFiles &files() const { return m_files; }
    bool allowTeleport() const { return m_allowTeleport; }
    // The Host header must name the address the client reached, or localhost on loopback.
    static bool hostAllowed(std::string_view host, const boost::asio::ip::tcp::endpoint &local);
    // An Origin header of the page this server serves, under any of the names hostAllowed takes.
    static bool originAllowed(std::string_view origin, const boost::asio::ip::tcp::endpoint &local);
    void subscribe(const std::shared_ptr<LiveSession> &session);

private:
    void accept();
    void refuse(boost::asio::ip::tcp::socket socket);
    void scheduleTick();
    void tick();

    boost::asio::io_context &m_io;
    boost::asio::ip::tcp::acceptor m_acceptor;
    boost::asio::steady_timer m_timer;
    StateFeed &m_feed;
    const AccessToken &m_token;
    const WebFiles &m_files;
    bool m_allowTeleport;
    int m_connections = 0;
    std::chrono::milliseconds m_interval = tickInterval;
    // Time since the trail last looked at the player: it looks once per tickInterval, as on the
    // desktop, however often the player is read.
    std::chrono::milliseconds m_sinceTrailLook{0};
    std::vector<std::weak_ptr<LiveSession>> m_live;
};

} // namespace webmap
