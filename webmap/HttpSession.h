#pragma once

#include "webmap/Server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <memory>
#include <optional>

namespace webmap {

// One HTTP connection: reads requests one at a time within the size and time limits, answers
// them, and hands the connection over to a LiveSession on a WebSocket upgrade.
class HttpSession : public std::enable_shared_from_this<HttpSession>
{
public:
    using Request = boost::beast::http::request<boost::beast::http::string_body>;

    HttpSession(boost::asio::ip::tcp::socket socket, Server &server, boost::asio::ip::address peer);
    void start();

    // What the server weighs when it must make room for a new connection.
    const boost::asio::ip::address &peer() const { return m_peer; }
    // False once the connection is closed or has become a live client's.
    bool holdsSlot() const { return m_state != State::Gone; }
    // A request of this connection showed the token.
    bool authenticated() const { return m_authenticated; }
    bool waiting() const { return m_state == State::Waiting; }
    bool closing() const { return m_state == State::Closing; }
    // Whether the client has sent anything yet: a fresh connection may be the owner's own, whose
    // first request is on its way.
    bool heard() const { return m_heard; }
    // A request begun and not complete this long: a slow sender's, not one that is being read.
    bool stalled(std::chrono::steady_clock::time_point now) const
    {
        return m_pending && now - m_requestBegan > stallTime;
    }
    static constexpr std::chrono::milliseconds stallTime{500};
    // An answer the client has taken nothing of for this long: it stopped reading, or its link
    // is so slow that it would hold the slot for a minute.
    bool unread(std::chrono::steady_clock::time_point now) const
    {
        return m_state == State::Answering && m_response && now - m_lastWritten > unreadTime;
    }
    static constexpr std::chrono::seconds unreadTime{1};
    // The order in which connections without the token make room, lowest first: closing,
    // stalled request, unread answer, nothing sent yet or request being read, being answered.
    int evictionRank(std::chrono::steady_clock::time_point now) const;
    // When the connection entered its present state.
    std::chrono::steady_clock::time_point since() const { return m_since; }
    void evict();

private:
    enum class State { Waiting, Answering, Closing, Gone };
    void waitForRequest();
    void readRequest();
    void onRead(boost::system::error_code ec);
    void handle(Request &request);
    void upgrade(Request &request, const boost::asio::ip::tcp::endpoint &local);
    void serveTeleport(const Request &request);
    void answerTeleport(const StateFeed::TeleportResult &result, bool keepAlive);
    void serveFile(const Request &request, std::string_view path, bool keepAlive);
    void answer(unsigned status, std::string body, std::string_view contentType, bool keepAlive);
    template <class Response> void send(std::shared_ptr<Response> response, bool keepAlive);
    template <class Serializer> void writeSome(Serializer &serializer, bool keepAlive);
    void close();
    void enter(State state);
    void fail();
    void drain(std::size_t drained);

    boost::beast::tcp_stream m_stream;
    boost::beast::flat_buffer m_buffer;
    std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> m_parser;
    Server &m_server;
    boost::asio::ip::address m_peer;
    std::shared_ptr<void> m_response;
    bool m_first = true;
    bool m_authenticated = false;
    bool m_heard = false;
    bool m_pending = false;
    std::chrono::steady_clock::time_point m_requestBegan;
    // When the client last took a part of the answer.
    std::chrono::steady_clock::time_point m_lastWritten;
    State m_state = State::Waiting;
    std::chrono::steady_clock::time_point m_since = std::chrono::steady_clock::now();
    const std::chrono::steady_clock::time_point m_born = m_since;
};

} // namespace webmap
