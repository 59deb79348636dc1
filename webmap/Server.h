#pragma once

#include "gamelink/TrailRule.h"
#include "webmap/AccessToken.h"
#include "webmap/GameReader.h"
#include "webmap/RouteWorker.h"
#include "webmap/StateFeed.h"
#include "webmap/WebFiles.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace webmap {

class HttpSession;
class LiveSession;

// HTTP and WebSocket on one port, on the one thread that runs the io_context, which never waits
// for the X server or the game: those are read on the GameReader's thread, and meanwhile every
// answer is the last state. It refreshes the feed every 500 ms, every 100 ms while a live client
// is connected so that the player moves smoothly there (every 50 ms while he stands, so that a
// move shows soon), and hands each change to the live clients.
class Server
{
public:
    // HTTP connections that have not upgraded, and live clients, are counted apart.
    static constexpr int maxConnections = 16;
    static constexpr int maxLiveClients = 16;
    // HTTP connections from one address: one device can't take every slot.
    static constexpr int maxPerPeer = 8;
    // The start line and every field of a request, together.
    static constexpr std::size_t maxHeaderBytes = 8 * 1024;
    static constexpr std::size_t maxBodyBytes = 1024;
    // A new connection's first request must be complete within this time, and a later request
    // within this time of its first byte.
    static constexpr std::chrono::seconds requestTime{3};
    static constexpr std::chrono::seconds idleTime{10};
    // Out of descriptors, the pending connection stays queued; trying again at once would spin.
    static constexpr std::chrono::milliseconds acceptBackoff{100};
    // A live client is pinged this often; one that is silent for LiveSession::silentTime gives
    // its place to a newcomer, one silent for liveIdleTime is dropped.
    static constexpr std::chrono::seconds pingInterval{1};
    static constexpr std::chrono::seconds liveIdleTime{40};
    // A /live client's first message is the token, sent at once by the page.
    static constexpr std::chrono::seconds tokenTime{2};
    static constexpr std::size_t maxTokenMessage = 100;
    static constexpr std::size_t maxQueuedMessages = 8;
    static constexpr std::chrono::milliseconds tickInterval{gamelink::TrailRule::intervalMs};
    static constexpr std::chrono::milliseconds liveTickInterval{100};
    // While a live client is connected and CJ stands still.
    static constexpr std::chrono::milliseconds quickLookInterval{50};

    Server(boost::asio::io_context &io, StateFeed &feed, const AccessToken &token,
           const WebFiles &files, bool allowTeleport);

    // Binds and listens; false with a reason when the address can't be had.
    bool listen(const boost::asio::ip::address &address, unsigned short port, std::string &error);
    unsigned short port() const;
    void start();

    StateFeed &feed() { return m_feed; }
    const AccessToken &token() const { return m_token; }
    const WebFiles &files() const { return m_files; }
    bool allowTeleport() const { return m_allowTeleport; }
    RouteWorker &routes() { return m_routes; }
    // The Host header must name the address the client reached, or localhost on loopback.
    static bool hostAllowed(std::string_view host, const boost::asio::ip::tcp::endpoint &local);
    // An Origin header of the page this server serves, under any of the names hostAllowed takes.
    static bool originAllowed(std::string_view origin, const boost::asio::ip::tcp::endpoint &local);
    void subscribe(const std::shared_ptr<LiveSession> &session);
    // Whether a new live client may come, after closing the oldest that has not shown its token
    // yet, or else the one silent longest, when all slots are taken.
    bool roomForLive();
    void addLive(const std::shared_ptr<LiveSession> &session);
    // Moves CJ to the item on the reader's thread, after the refresh in hand; done runs on the
    // network thread.
    void teleport(std::string kind, int number,
                  std::function<void(StateFeed::TeleportResult)> done);

private:
    void startAccepting();
    void accept();
    void admit(boost::asio::ip::tcp::socket socket);
    // Closes the connection that can best be spared for a newcomer from that address, of that
    // address alone or of all; false when none may go.
    bool makeRoom(const boost::asio::ip::address &newcomer, bool samePeer);
    void refuse(boost::asio::ip::tcp::socket socket);
    void scheduleTick();
    // Asks the reader for a refresh unless one is on its way, and says when the display has
    // kept it waiting.
    void tick();
    void read(bool lookForTrail);
    // A refresh's result, on the network thread: the changes go to the live clients.
    void take(session::GameSession::Refreshed refreshed);
    void handOut(const std::shared_ptr<const std::string> &message, const nlohmann::json *change);

    boost::asio::io_context &m_io;
    boost::asio::ip::tcp::acceptor m_acceptor;
    boost::asio::steady_timer m_timer;
    boost::asio::steady_timer m_acceptTimer;
    StateFeed &m_feed;
    const AccessToken &m_token;
    const WebFiles &m_files;
    bool m_allowTeleport;
    bool m_accepting = false;
    std::chrono::milliseconds m_interval = tickInterval;
    // Time since the trail last looked at the player: it looks once per tickInterval, as on the
    // desktop, however often the player is read.
    std::chrono::milliseconds m_sinceTrailLook{0};
    // Time since the live clients' own fields and the routes were last brought up to date.
    std::chrono::milliseconds m_sinceRound{0};
    std::vector<std::weak_ptr<LiveSession>> m_live;
    // Sessions only, never owned here: a session still pending when the server goes never
    // reaches it.
    std::vector<std::weak_ptr<HttpSession>> m_http;
    std::vector<std::weak_ptr<LiveSession>> m_liveClients;
    RouteWorker m_routes;
    // Last, so that it ends first: its jobs use the feed and post to the io_context.
    GameReader m_reader;
};

} // namespace webmap
