#include "webmap/LiveSession.h"

#include "gamelink/TextTable.h"
#include "hunt/CueRule.h"

#include <algorithm>
#include <boost/asio/buffer.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <cmath>
#include <sstream>

namespace webmap {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

LiveSession::LiveSession(beast::tcp_stream stream, Server &server, LiveOptions options)
    : m_ws(std::move(stream)), m_server(server), m_tokenTimer(m_ws.get_executor()),
      m_pingTimer(m_ws.get_executor()), m_options(options)
{
    if (m_options.route)
        m_fields["next"] = nullptr;
    if (m_options.cue)
        m_fields["cue"] = nullptr;
}

void LiveSession::run(beast::http::request<beast::http::string_body> request, std::string early)
{
    // A small kernel buffer keeps a stalled reader's backlog in our bounded queue, where it shows.
    boost::system::error_code ec;
    beast::get_lowest_layer(m_ws).socket().set_option(net::socket_base::send_buffer_size(32768),
                                                      ec);
    // A move is sent as soon as it is read: a small message must not wait for the client's
    // acknowledgement of the one before, as Nagle's rule would have it.
    beast::get_lowest_layer(m_ws).socket().set_option(net::ip::tcp::no_delay(true), ec);
    websocket::stream_base::timeout timeout;
    timeout.handshake_timeout = Server::requestTime;
    // The session pings itself (schedulePing); a client silent for all of this time is dropped
    // even when no newcomer needs its place.
    timeout.idle_timeout = Server::liveIdleTime;
    timeout.keep_alive_pings = false;
    m_ws.set_option(timeout);
    m_ws.read_message_max(Server::maxTokenMessage);
    // Offered, and taken by every browser: the feed's changes repeat their keys message after
    // message, and with the window kept between messages each travels in a fraction of its size.
    // A client that does not ask gets the messages as they are.
    websocket::permessage_deflate deflate;
    deflate.server_enable = true;
    deflate.server_max_window_bits = deflateWindowBits;
    deflate.compLevel = deflateLevel;
    deflate.memLevel = deflateMemLevel;
    m_ws.set_option(deflate);
    m_ws.set_option(websocket::stream_base::decorator([](websocket::response_type &response) {
        response.set(beast::http::field::server, "velmap-serve");
        response.set(beast::http::field::cache_control, "no-store");
    }));
    auto opened = [self = shared_from_this()](boost::system::error_code error) {
        if (error)
            return;
        self->awaitToken();
    };
    if (early.empty()) {
        m_request = std::move(request);
        m_ws.async_accept(m_request, std::move(opened));
        return;
    }
    // The stream takes bytes read ahead only with the request's own text before them.
    std::ostringstream text;
    text << request.base() << early;
    m_early = text.str();
    m_ws.async_accept(net::buffer(m_early), std::move(opened));
}

void LiveSession::awaitToken()
{
    m_tokenTimer.expires_after(Server::tokenTime);
    m_tokenTimer.async_wait([self = shared_from_this()](boost::system::error_code ec) {
        if (!ec && !self->m_open)
            self->refuse();
    });
    m_ws.async_read(m_in, [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
        self->m_tokenTimer.cancel();
        if (ec)
            return self->drop();
        const std::string said = beast::buffers_to_string(self->m_in.data());
        self->m_in.clear();
        if (self->m_closing)
            return;
        if (!self->m_ws.got_text() || !self->m_server.token().matches(said))
            return self->refuse();
        self->m_open = true;
        self->m_heard = std::chrono::steady_clock::now();
        self->m_ws.control_callback([weak = std::weak_ptr<LiveSession>(self)](
                                        websocket::frame_type kind, beast::string_view) {
            const auto session = weak.lock();
            if (session && kind == websocket::frame_type::pong) {
                session->m_pinged = false;
                session->m_heard = std::chrono::steady_clock::now();
            }
        });
        self->schedulePing();
        self->m_ws.read_message_max(1024);
        self->m_server.subscribe(self);
        // Only a client that showed the token costs a plan.
        if (self->m_options.route) {
            auto executor = self->m_ws.get_executor();
            std::weak_ptr<LiveSession> weak = self;
            self->m_route = self->m_server.routes().add(
                self->m_options.kinds,
                [executor, weak](std::shared_ptr<const RouteWorker::Told> told) {
                    net::post(executor, [weak, told = std::move(told)]() mutable {
                        if (auto session = weak.lock())
                            session->routeTold(std::move(told));
                    });
                });
            // The plan its kinds already have goes with the whole state; a first plan comes at
            // once, not at the next refresh.
            if (auto told = self->m_server.routes().told(*self->m_route)) {
                self->m_told = std::move(told);
                self->m_fields["next"] = self->m_told->next;
            }
            const StateFeed &feed = self->m_server.feed();
            self->m_server.routes().update(feed.playerKnown(), feed.snapshot()->items());
        }
        if (self->m_options.cue)
            self->m_fields["cue"] = self->cue();
        self->sendWhole();
        self->read();
    });
}

void LiveSession::refuse()
{
    if (m_closing)
        return;
    m_closing = true;
    m_ws.async_close(
        websocket::close_reason(static_cast<websocket::close_code>(tokenRefused), "token"),
        [self = shared_from_this()](boost::system::error_code) { self->drop(); });
}

void LiveSession::read()
{
    m_ws.async_read(m_in, [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
        if (ec)
            return self->drop();
        self->m_heard = std::chrono::steady_clock::now();
        const nlohmann::json asked =
            nlohmann::json::parse(beast::buffers_to_string(self->m_in.data()), nullptr, false);
        self->m_in.clear();
        if (self->m_closing)
            return;
        // A page that lost its place in the changes starts again from the whole state; that is
        // all a client may say.
        if (asked.is_object() && asked.size() == 1 && asked.value("want", "") == "full") {
            self->sendWhole();
            return self->read();
        }
        self->m_closing = true;
        self->m_ws.async_close(websocket::close_code::policy_error,
                               [self](boost::system::error_code) { self->drop(); });
    });
}

void LiveSession::sendWhole()
{
    if (!m_options.ownFields())
        return send(std::make_shared<const std::string>(m_server.feed().json()));
    if (m_seq == 0)
        m_seq = m_server.feed().seq();
    nlohmann::json whole = m_server.feed().whole();
    whole["seq"] = m_seq;
    whole.update(m_fields);
    if (m_options.route) {
        whole["route"] = m_told ? *m_told->route : nlohmann::json::array();
        m_heldOrder = m_told ? m_told->order : 0;
    }
    m_sent = m_fields;
    send(std::make_shared<const std::string>(whole.dump()));
}

void LiveSession::routeTold(std::shared_ptr<const RouteWorker::Told> told)
{
    // A plan's orders are told in turn; one that a newer overtook on its way is old news.
    if (m_told && told->order < m_told->order)
        return;
    const bool newOrder = told->order != m_heldOrder;
    m_told = std::move(told);
    m_fields["next"] = m_told->next;
    // A new order is told at once, the worker answers between refreshes; the next stop's
    // distance goes with the next refresh's move.
    if (newOrder)
        tick(nullptr, nullptr);
}

nlohmann::json LiveSession::cue() const
{
    const StateFeed &feed = m_server.feed();
    if (!feed.playerKnown())
        return nullptr;
    const session::SnapshotPtr snapshot = feed.snapshot();
    const std::vector<gamelink::MapItem> &items = snapshot->items();
    // The route's first stop still listed: one just collected leaves it before the worker says.
    std::optional<gamelink::MapItem> stop;
    if (m_told && !m_told->stops->empty()) {
        std::vector<std::pair<gamelink::ItemKind, int>> listed;
        listed.reserve(items.size());
        for (std::size_t i = 1; i < items.size(); ++i)
            listed.emplace_back(items[i].kind, items[i].number);
        std::sort(listed.begin(), listed.end());
        for (const auto &key : *m_told->stops) {
            if (!std::binary_search(listed.begin(), listed.end(), key))
                continue;
            for (std::size_t i = 1; i < items.size() && !stop; ++i) {
                if (items[i].kind == key.first && items[i].number == key.second)
                    stop = items[i];
            }
            break;
        }
    }
    const auto target = hunt::CueRule::target(items, m_options.kinds, stop ? &*stop : nullptr);
    if (!target || !std::isfinite(target->distance))
        return nullptr;
    return {{"distance", std::round(target->distance * 100.0) / 100.0},
            {"kind", gamelink::TextTable::kindName(target->item.kind)},
            {"number", target->item.number}};
}

bool LiveSession::sameTarget(const nlohmann::json &a, const nlohmann::json &b)
{
    return a.is_object() && b.is_object() && a.value("kind", "") == b.value("kind", "") &&
           a.value("number", -1) == b.value("number", -1);
}

void LiveSession::tick(const std::shared_ptr<const std::string> &message,
                       const nlohmann::json *change)
{
    if (!m_open || m_closing)
        return;
    if (!m_options.ownFields()) {
        if (message)
            send(message);
        return;
    }
    if (m_options.cue)
        m_fields["cue"] = cue();
    nlohmann::json mine = nlohmann::json::object();
    if (change)
        mine = *change;
    const auto now = std::chrono::steady_clock::now();
    for (const auto &[name, value] : m_fields.items()) {
        if (m_sent.contains(name) && m_sent[name] == value)
            continue;
        if (m_options.edits && m_sent.contains(name) && sameTarget(m_sent[name], value)) {
            // The page measures the cue's distance from CJ's place itself...
            if (name == "cue") {
                m_sent[name] = value;
                continue;
            }
            // ...and the next stop's words, which change with every step CJ takes, are read
            // well enough once a second.
            if (name == "next" && now - m_nextSent < nextTextInterval)
                continue;
        }
        mine[name] = value;
        m_sent[name] = value;
        if (name == "next")
            m_nextSent = now;
    }
    mine.erase("v");
    mine.erase("seq");
    if (m_options.route && m_told && m_told->order != m_heldOrder) {
        // The edit goes only to a client that holds the order it starts from.
        if (m_options.edits && m_heldOrder != 0 && m_heldOrder + 1 == m_told->order &&
            !m_told->edit->is_null())
            mine["routeEdit"] = *m_told->edit;
        else
            mine["route"] = *m_told->route;
        m_heldOrder = m_told->order;
    }
    if (mine.empty())
        return;
    nlohmann::json out = {{"v", StateFeed::formVersion}, {"seq", ++m_seq}};
    out.update(mine);
    send(std::make_shared<const std::string>(out.dump()));
}

void LiveSession::send(std::shared_ptr<const std::string> message)
{
    if (!m_open || m_closing)
        return;
    if (m_queue.size() >= Server::maxQueuedMessages)
        return drop();
    m_queue.push_back(std::move(message));
    if (m_queue.size() == 1)
        writeNext();
}

void LiveSession::schedulePing()
{
    m_pingTimer.expires_after(Server::pingInterval);
    m_pingTimer.async_wait([self = shared_from_this()](boost::system::error_code ec) {
        if (ec || self->m_dropped || self->m_closing)
            return;
        // One ping at a time: an unanswered one keeps counting from the client's last word.
        if (!self->m_pinged) {
            self->m_pinged = true;
            self->m_ws.async_ping({}, [self](boost::system::error_code error) {
                if (error)
                    self->drop();
            });
        }
        self->schedulePing();
    });
}

bool LiveSession::unresponsive(std::chrono::steady_clock::time_point now) const
{
    if (!m_open || m_closing)
        return false;
    return (m_pinged && now - m_heard > silentTime) ||
           (!m_queue.empty() && now - m_writeBegan > silentTime);
}

void LiveSession::writeNext()
{
    m_writeBegan = std::chrono::steady_clock::now();
    m_ws.text(true);
    m_ws.async_write(net::buffer(*m_queue.front()),
                     [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
                         if (ec)
                             return self->drop();
                         self->m_queue.pop_front();
                         if (!self->m_queue.empty() && !self->m_closing)
                             self->writeNext();
                     });
}

void LiveSession::drop()
{
    m_open = false;
    m_dropped = true;
    // Its planner goes with it, not with the last handler.
    m_route.reset();
    m_pingTimer.cancel();
    // Ends every pending operation; the last handler to finish lets the session go.
    beast::get_lowest_layer(m_ws).close();
}

} // namespace webmap
