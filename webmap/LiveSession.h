#pragma once

#include "webmap/Server.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace webmap {

// One /live client: its first message is the token; then it gets the whole state and each
// change after it (the form is in StateFeed.h). It may ask for the whole state again; a client
// that sends anything else, stops answering pings or reads too slowly is dropped.
class LiveSession : public std::enable_shared_from_this<LiveSession>
{
public:
    LiveSession(boost::beast::tcp_stream stream, Server &server);
    // early: the bytes the client sent after its upgrade request, already read.
    void run(boost::beast::http::request<boost::beast::http::string_body> request,
             std::string early);
    void send(std::shared_ptr<const std::string> message);

    // The close code a client sees when its token is missing or wrong.
    static constexpr std::uint16_t tokenRefused = 4001;

    // What the server weighs when all live slots are taken.
    bool holdsSlot() const { return !m_dropped; }
    bool awaitingToken() const { return !m_open && !m_closing && !m_dropped; }
    std::chrono::steady_clock::time_point since() const { return m_since; }
    void evict() { drop(); }

private:
    void awaitToken();
    void refuse();
    void read();
    void writeNext();
    void drop();

    boost::beast::websocket::stream<boost::beast::tcp_stream> m_ws;
    boost::beast::flat_buffer m_in;
    boost::beast::http::request<boost::beast::http::string_body> m_request;
    std::string m_early;
    Server &m_server;
    const std::chrono::steady_clock::time_point m_since = std::chrono::steady_clock::now();
    bool m_dropped = false;
    boost::asio::steady_timer m_tokenTimer;
    std::deque<std::shared_ptr<const std::string>> m_queue;
    bool m_open = false;
    bool m_closing = false;
};

} // namespace webmap
