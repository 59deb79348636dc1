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

    HttpSession(boost::asio::ip::tcp::socket socket, Server &server, Server::Slot slot);
    void start();

private:
    void waitForRequest();
    void readRequest();
    void onRead(boost::system::error_code ec);
    void handle(Request &request);
    void upgrade(Request &request, const boost::asio::ip::tcp::endpoint &local);
    void serveTeleport(const Request &request);
    void serveFile(const Request &request, std::string_view path);
    void answer(unsigned status, std::string body, std::string_view contentType, bool keepAlive);
    template <class Response> void send(std::shared_ptr<Response> response, bool keepAlive);
    void close();
    void drain(std::size_t drained);

    boost::beast::tcp_stream m_stream;
    boost::beast::flat_buffer m_buffer;
    std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> m_parser;
    Server &m_server;
    std::optional<Server::Slot> m_slot;
    std::shared_ptr<void> m_response;
    bool m_first = true;
};

} // namespace webmap
