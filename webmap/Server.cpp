#include "webmap/Server.h"

#include "webmap/HttpSession.h"
#include "webmap/LiveSession.h"

#include <algorithm>
#include <boost/asio/write.hpp>
#include <cctype>
#include <cstdio>
#include <map>
#include <tuple>

namespace webmap {

namespace net = boost::asio;
using tcp = net::ip::tcp;

Server::Server(net::io_context &io, StateFeed &feed, const AccessToken &token,
               const WebFiles &files, bool allowTeleport)
    : m_io(io), m_acceptor(io), m_timer(io), m_acceptTimer(io), m_feed(feed), m_token(token),
      m_files(files), m_allowTeleport(allowTeleport), m_reader(io.get_executor())
{
}

bool Server::listen(const net::ip::address &address, unsigned short port, std::string &error)
{
    boost::system::error_code ec;
    const tcp::endpoint endpoint(address, port);
    m_acceptor.open(endpoint.protocol(), ec);
#ifdef _WIN32
    // Windows' SO_REUSEADDR would let another program bind our port beside us and take our
    // clients; exclusive use keeps it ours. Windows frees a closed port at once without help.
    using exclusiveAddressUse =
        net::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>;
    if (!ec)
        m_acceptor.set_option(exclusiveAddressUse(true), ec);
#else
    if (!ec)
        m_acceptor.set_option(net::socket_base::reuse_address(true), ec);
#endif
    if (!ec)
        m_acceptor.bind(endpoint, ec);
    if (!ec)
        m_acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (!ec)
        return true;
    const std::string where =
        (address.is_v6() ? "[" + address.to_string() + "]" : address.to_string()) + ":" +
        std::to_string(port);
    if (ec == net::error::address_in_use)
        error = "port " + std::to_string(port) + " is already in use (" + where +
                "): stop the program that holds it or choose another with --port";
    else if (ec == boost::system::errc::address_not_available)
        error = "can't listen on " + where + ": no interface of this machine has that address";
    else
        error = "can't listen on " + where + ": " + ec.message();
    return false;
}

unsigned short Server::port() const
{
    boost::system::error_code ec;
    return m_acceptor.local_endpoint(ec).port();
}

void Server::start()
{
    // The first answers hold the game as the first read finds it, unless the display keeps that
    // read waiting: then they say so.
    read(true);
    m_acceptTimer.expires_after(StateFeed::silentDisplay);
    m_acceptTimer.async_wait([this](boost::system::error_code ec) {
        if (!ec)
            startAccepting();
    });
    scheduleTick();
}

void Server::startAccepting()
{
    if (m_accepting)
        return;
    m_accepting = true;
    m_acceptTimer.cancel();
    accept();
}

void Server::accept()
{
    m_acceptor.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
        if (ec == net::error::operation_aborted)
            return;
        if (ec == net::error::no_descriptors ||
            ec == boost::system::errc::too_many_files_open_in_system ||
            ec == net::error::no_buffer_space || ec == net::error::no_memory) {
            m_acceptTimer.expires_after(acceptBackoff);
            m_acceptTimer.async_wait([this](boost::system::error_code error) {
                if (!error)
                    accept();
            });
            return;
        }
        if (!ec) {
            try {
                admit(std::move(socket));
            } catch (const std::exception &e) {
                std::fprintf(stderr, "velmap-serve: dropped a connection: %s\n", e.what());
            }
        }
        // A reset before the accept: the next one may succeed.
        accept();
    });
}

void Server::admit(tcp::socket socket)
{
    boost::system::error_code ec;
    const tcp::endpoint remote = socket.remote_endpoint(ec);
    if (ec)
        return;
    net::ip::address peer = remote.address();
    if (peer.is_v6() && peer.to_v6().is_v4_mapped())
        peer = net::ip::make_address_v4(net::ip::v4_mapped, peer.to_v6());

    std::erase_if(m_http, [](const std::weak_ptr<HttpSession> &w) {
        const auto session = w.lock();
        return !session || !session->holdsSlot();
    });
    const auto fromPeer = std::count_if(m_http.begin(), m_http.end(),
                                        [&](const auto &w) { return w.lock()->peer() == peer; });
    const bool room = fromPeer >= maxPerPeer                              ? makeRoom(peer, true)
                      : static_cast<int>(m_http.size()) >= maxConnections ? makeRoom(peer, false)
                                                                          : true;
    if (!room)
        return refuse(std::move(socket));
    auto session = std::make_shared<HttpSession>(std::move(socket), *this, peer);
    m_http.push_back(session);
    session->start();
}

bool Server::makeRoom(const net::ip::address &newcomer, bool samePeer)
{
    // Room is made where the connections are: at the address that holds the most, the
    // newcomer's counted, so that a flood from a few devices replaces its own connections and
    // never those of an address that holds fewer than its share. Within that address a
    // connection that is closing goes first, then one whose request has stalled, one that
    // stopped reading its answer, one that has sent nothing yet or whose request is being read,
    // and one that is being answered last; the longest in that state first. One that showed the
    // token stays.
    std::map<net::ip::address, int> held{{newcomer, 1}};
    for (const std::weak_ptr<HttpSession> &w : m_http) {
        if (const auto session = w.lock(); session && session->holdsSlot())
            ++held[session->peer()];
    }
    const int addresses = static_cast<int>(held.size());
    const auto now = std::chrono::steady_clock::now();
    auto rank = [&](const HttpSession &s) {
        const int count = held[s.peer()];
        return std::make_tuple(-count, s.peer() != newcomer, s.evictionRank(now), s.since());
    };
    std::shared_ptr<HttpSession> victim;
    for (const std::weak_ptr<HttpSession> &w : m_http) {
        const auto session = w.lock();
        if (!session || !session->holdsSlot() || (samePeer && session->peer() != newcomer))
            continue;
        if (session->authenticated() && !session->closing())
            continue;
        // Fewer than its fair share of all the slots: never made to give one up.
        if (!samePeer && held[session->peer()] * addresses < maxConnections)
            continue;
        if (!victim || rank(*session) < rank(*victim))
            victim = session;
    }
    if (!victim)
        return false;
    victim->evict();
    return true;
}

bool Server::roomForLive()
{
    std::erase_if(m_liveClients, [](const std::weak_ptr<LiveSession> &w) {
        const auto live = w.lock();
        return !live || !live->holdsSlot();
    });
    if (static_cast<int>(m_liveClients.size()) >= maxLiveClients) {
        const auto now = std::chrono::steady_clock::now();
        std::shared_ptr<LiveSession> victim;
        auto rank = [now](const LiveSession &live) {
            return std::make_pair(live.awaitingToken()     ? 0
                                  : live.unresponsive(now) ? 1
                                                           : 2,
                                  live.since());
        };
        for (const std::weak_ptr<LiveSession> &w : m_liveClients) {
            const auto live = w.lock();
            if (rank(*live).first < 2 && (!victim || rank(*live) < rank(*victim)))
                victim = live;
        }
        if (!victim)
            return false;
        victim->evict();
    }
    return true;
}

void Server::addLive(const std::shared_ptr<LiveSession> &session)
{
    m_liveClients.push_back(session);
}

void Server::refuse(tcp::socket socket)
{
    static const std::string busy = "HTTP/1.1 503 Service Unavailable\r\n"
                                    "Content-Length: 0\r\nConnection: close\r\n"
                                    "Cache-Control: no-store\r\nRetry-After: 5\r\n\r\n";
    // The reply fits the socket's buffer, so the write does not wait for the client.
    boost::system::error_code ec;
    socket.non_blocking(true, ec);
    net::write(socket, net::buffer(busy), ec);
    socket.shutdown(tcp::socket::shutdown_both, ec);
    socket.close(ec);
}

void Server::scheduleTick()
{
    m_timer.expires_after(m_interval);
    m_timer.async_wait([this](boost::system::error_code ec) {
        if (ec)
            return;
        // One bad refresh must not end the feed for good.
        try {
            tick();
        } catch (const std::exception &e) {
            std::fprintf(stderr, "velmap-serve: refresh failed: %s\n", e.what());
        }
        scheduleTick();
    });
}

void Server::tick()
{
    m_sinceTrailLook += m_interval;
    m_sinceRound += m_interval;
    if (m_reader.busy()) {
        // The last state is served meanwhile; once the display has been silent for a while,
        // it says so.
        if (m_reader.busyFor() >= StateFeed::silentDisplay && m_feed.setDisplaySilent(true))
            handOut(std::make_shared<const std::string>(m_feed.change()), &m_feed.changeObject());
        return;
    }
    const bool lookForTrail = m_sinceTrailLook >= tickInterval;
    if (lookForTrail)
        m_sinceTrailLook = std::chrono::milliseconds(0);
    read(lookForTrail);
}

void Server::read(bool lookForTrail)
{
    m_reader.run([this, lookForTrail] { return m_feed.read(lookForTrail); },
                 [this](session::GameSession::Refreshed refreshed) {
                     // One bad refresh must not end the feed for good.
                     try {
                         take(std::move(refreshed));
                         startAccepting();
                     } catch (const std::exception &e) {
                         std::fprintf(stderr, "velmap-serve: refresh failed: %s\n", e.what());
                     }
                 });
}

void Server::take(session::GameSession::Refreshed refreshed)
{
    std::erase_if(m_live, [](const std::weak_ptr<LiveSession> &w) { return w.expired(); });
    std::shared_ptr<const std::string> message;
    const nlohmann::json *change = nullptr;
    if (m_feed.take(std::move(refreshed))) {
        message = std::make_shared<const std::string>(m_feed.change());
        change = &m_feed.changeObject();
    }
    // While CJ stands, the game is looked at more often, so that his first step is sent as soon
    // as it is read; while he moves, every liveTickInterval. The clients' own fields and the
    // routes follow at that pace, or at once with a change.
    const bool moved = change && change->contains("player");
    m_interval = m_live.empty() ? tickInterval : moved ? liveTickInterval : quickLookInterval;
    if (!message && m_sinceRound < liveTickInterval)
        return;
    m_sinceRound = std::chrono::milliseconds(0);
    handOut(message, change);
}

void Server::handOut(const std::shared_ptr<const std::string> &message,
                     const nlohmann::json *change)
{
    // Also without a change: a client's own fields (its route, the cue) may have moved. The
    // move goes out first, the routes' look after it.
    for (const std::weak_ptr<LiveSession> &w : m_live) {
        if (auto session = w.lock())
            session->tick(message, change);
    }
    // At every round, not only at a change: a plan the improvers bettered meanwhile comes in.
    if (m_routes.wanted()) {
        m_routes.update(m_feed.playerKnown(), m_feed.snapshot()->items());
    }
}

void Server::teleport(std::string kind, int number,
                      std::function<void(StateFeed::TeleportResult)> done)
{
    m_reader.run([this, kind = std::move(kind), number] { return m_feed.teleport(kind, number); },
                 std::move(done));
}

void Server::subscribe(const std::shared_ptr<LiveSession> &session)
{
    m_live.push_back(session);
}

bool Server::hostAllowed(std::string_view host, const tcp::endpoint &local)
{
    const std::string suffix = ":" + std::to_string(local.port());
    std::string name;
    if (host.size() > suffix.size() && host.ends_with(suffix))
        name = host.substr(0, host.size() - suffix.size());
    else if (local.port() == 80)
        name = host; // a browser leaves out the scheme's own port
    else
        return false;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });

    net::ip::address reached = local.address();
    if (reached.is_v6() && reached.to_v6().is_v4_mapped())
        reached = net::ip::make_address_v4(net::ip::v4_mapped, reached.to_v6());
    if (reached.is_loopback() && (name == "localhost" || name == "127.0.0.1" || name == "[::1]"))
        return true;
    const std::string expected =
        reached.is_v6() ? "[" + reached.to_string() + "]" : reached.to_string();
    return name == expected;
}

bool Server::originAllowed(std::string_view origin, const tcp::endpoint &local)
{
    constexpr std::string_view scheme = "http://";
    if (!origin.starts_with(scheme))
        return false;
    origin.remove_prefix(scheme.size());
    return origin.find('/') == std::string_view::npos && hostAllowed(origin, local);
}

} // namespace webmap
