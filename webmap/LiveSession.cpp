#include "webmap/LiveSession.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <nlohmann/json.hpp>
#include <sstream>

namespace webmap {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

LiveSession::LiveSession(beast::tcp_stream stream, Server &server)
    : m_ws(std::move(stream)), m_server(server), m_tokenTimer(m_ws.get_executor())
{
}

void LiveSession::run(beast::http::request<beast::http::string_body> request, std::string early)
{
    // A small kernel buffer keeps a stalled reader's backlog in our bounded queue, where it shows.
    boost::system::error_code ec;
    beast::get_lowest_layer(m_ws).socket().set_option(net::socket_base::send_buffer_size(32768),
                                                      ec);
    websocket::stream_base::timeout timeout;
    timeout.handshake_timeout = Server::requestTime;
    // Beast pings after half the idle time without a frame and drops the client after all of it.
    timeout.idle_timeout = 2 * Server::pingInterval;
    timeout.keep_alive_pings = true;
    m_ws.set_option(timeout);
    m_ws.read_message_max(Server::maxTokenMessage);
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
        self->m_ws.read_message_max(1024);
        self->m_server.subscribe(self);
        self->send(std::make_shared<const std::string>(self->m_server.feed().json()));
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
        const nlohmann::json asked =
            nlohmann::json::parse(beast::buffers_to_string(self->m_in.data()), nullptr, false);
        self->m_in.clear();
        if (self->m_closing)
            return;
        // A page that lost its place in the changes starts again from the whole state; that is
        // all a client may say.
        if (asked.is_object() && asked.size() == 1 && asked.value("want", "") == "full") {
            self->send(std::make_shared<const std::string>(self->m_server.feed().json()));
            return self->read();
        }
        self->m_closing = true;
        self->m_ws.async_close(websocket::close_code::policy_error,
                               [self](boost::system::error_code) { self->drop(); });
    });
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

void LiveSession::writeNext()
{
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
    // Ends every pending operation; the last handler to finish lets the session go.
    beast::get_lowest_layer(m_ws).close();
}

} // namespace webmap
