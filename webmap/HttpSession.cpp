/*
 * Serves one TCP connection as a chain of asio callbacks. waitForRequest reads into m_buffer under
 * a deadline, readRequest parses with fresh limits, and onRead turns errors into status codes.
 * handle checks Host and routes the request, and send and writeSome stream the answer. After that
 * the connection either waits for its next request or goes through close and drain. m_state,
 * m_since and the request and write timestamps feed the server's eviction choice. Each callback
 * captures shared_from_this, so the session outlives its pending operation. A WebSocket upgrade
 * moves the stream into a LiveSession.
 */
#include "webmap/HttpSession.h"

#include "gamelink/ItemText.h"
#include "webmap/LiveSession.h"

#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/file.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/file_body.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace webmap {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace {

// Leaflet positions its panes and markers through inline styles.
constexpr std::string_view contentSecurityPolicy =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
    "connect-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'none'";
// Long enough for the map image over a slow phone link.
constexpr std::chrono::seconds sendTime{60};

// No copy: the view points into the request's own storage and is valid only while the request
// lives.
std::string_view view(beast::string_view s)
{
    return {s.data(), s.size()};
}

// The request's start line and fields as the client sent them, give or take white space: the
// parser's own limit counts only what one read brought.
std::size_t headerBytes(const HttpSession::Request &request)
{
    // 12 covers the two spaces, "HTTP/1.1" and CRLF of the start line, each field adds ": " and
    // CRLF, and the last 2 is the blank line. "GET / HTTP/1.1" with one field "Host: a" gives
    // 3+1+12 + 4+1+4 + 2 = 27.
    std::size_t bytes = request.method_string().size() + request.target().size() + 12;
    for (const auto &field : request)
        bytes += field.name_string().size() + field.value().size() + 4;
    return bytes + 2;
}

template <class Response> void setCommonHeaders(Response &response, bool data)
{
    response.set(http::field::server, "velmap-serve");
    response.set("Content-Security-Policy",
                 beast::string_view(contentSecurityPolicy.data(), contentSecurityPolicy.size()));
    response.set("X-Content-Type-Options", "nosniff");
    response.set("Referrer-Policy", "no-referrer");
    // Answers built by answer() pass true and are never stored. The page and its files pass false,
    // so a cache must revalidate them on each use.
    response.set(http::field::cache_control, data ? "no-store" : "no-cache");
}

} // namespace

// m_buffer is capped at one full request plus slack. Reading past the cap fails with
// buffer_overflow, which onRead answers as 431.
HttpSession::HttpSession(tcp::socket socket, Server &server, net::ip::address peer)
    : m_stream(std::move(socket)), m_buffer(Server::maxHeaderBytes + Server::maxBodyBytes + 1024),
      m_server(server), m_peer(std::move(peer))
{
}

void HttpSession::start()
{
    waitForRequest();
}

void HttpSession::enter(State state)
{
    // Gone is final: a late close or answer cannot revive a connection that was evicted or handed
    // to a LiveSession.
    if (m_state == State::Gone)
        return;
    m_state = state;
    m_since = std::chrono::steady_clock::now();
}

void HttpSession::evict()
{
    enter(State::Gone);
    // Closing the stream cancels pending reads and writes; their handlers then run with an error.
    m_stream.close();
}

void HttpSession::waitForRequest()
{
    enter(State::Waiting);
    // Bytes left from the last read may already hold the next pipelined request, so they are
    // parsed before anything more is read.
    if (m_buffer.size() > 0) {
        readRequest();
        return;
    }
    // A new connection's whole first request must come within the request time; between
    // requests a connection may idle a little longer.
    if (m_first)
        m_stream.expires_at(m_born + Server::requestTime);
    else
        m_stream.expires_after(Server::idleTime);
    m_stream.async_read_some(
        m_buffer.prepare(1024),
        [self = shared_from_this()](boost::system::error_code ec, std::size_t n) {
            if (ec)
                return self->close();
            // Stamps the start of a new request, which stalled() measures from. A read that
            // continues a pending request keeps the earlier stamp.
            if (!self->m_heard || !self->m_pending)
                self->m_requestBegan = std::chrono::steady_clock::now();
            self->m_heard = true;
            self->m_pending = true;
            self->m_buffer.commit(n);
            self->readRequest();
        });
}

void HttpSession::readRequest()
{
    // A parser takes one message only, so each request gets a new one and the limits are set
    // again.
    m_parser.emplace();
    m_parser->header_limit(static_cast<std::uint32_t>(Server::maxHeaderBytes));
    m_parser->body_limit(Server::maxBodyBytes);
    // The first request keeps the deadline set from the connection's birth in waitForRequest.
    // Later requests get a fresh requestTime from the moment reading starts.
    if (!m_first)
        m_stream.expires_after(Server::requestTime);
    m_first = false;
    http::async_read(m_stream, m_buffer, *m_parser,
                     [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
                         self->onRead(ec);
                     });
}

void HttpSession::onRead(boost::system::error_code ec)
{
    // An evicted or upgraded session ignores a read that completes late.
    if (m_state == State::Gone)
        return;
    // Timeouts, resets and a client that closed between requests get no answer, only a close.
    if (ec == http::error::end_of_stream || ec == beast::error::timeout ||
        ec == net::error::operation_aborted || ec == net::error::connection_reset ||
        ec == net::error::eof)
        return close();
    enter(State::Answering);
    // Cleared so that stalled() no longer reports this connection.
    m_pending = false;
    // buffer_overflow means m_buffer reached its cap and is answered like header_limit.
    if (ec == http::error::header_limit || ec == http::error::buffer_overflow)
        return answer(431, "request header too large\n", "text/plain", false);
    if (ec == http::error::body_limit)
        return answer(413, "request body too large\n", "text/plain", false);
    if (ec)
        return answer(400, "bad request\n", "text/plain", false);
    Request request = m_parser->release();
    if (headerBytes(request) > Server::maxHeaderBytes)
        return answer(431, "request header too large\n", "text/plain", false);
    // A fault in one request closes its connection, not the server.
    try {
        handle(request);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "velmap-serve: request failed: %s\n", e.what());
        fail();
    }
}

void HttpSession::fail()
{
    // An answer is already being written, and a second one would interleave with it, so the
    // connection is dropped instead.
    if (m_response)
        return evict();
    answer(500, "internal error\n", "text/plain", false);
}

void HttpSession::handle(Request &request)
{
    // Only a connection that showed the token is kept for more: one without it, the page's
    // files included, is closed after its answer and can't hold a slot idle.
    const bool keepAlive = request.keep_alive() && m_authenticated;
    boost::system::error_code ec;
    // The local address the client reached is what Host, and later Origin, are checked against; if
    // it can't be read, the request gets 421.
    const tcp::endpoint local = m_stream.socket().local_endpoint(ec);
    const auto host = request.find(http::field::host);
    // Exactly one Host field, accepted by hostAllowed, is required before any route is looked at.
    if (ec || host == request.end() || request.count(http::field::host) != 1 ||
        !Server::hostAllowed(view(host->value()), local))
        return answer(421, "unknown host\n", "text/plain", false);

    const std::string_view target = view(request.target());
    // The query is cut off, so "/state?x=1" routes as "/state".
    const std::string_view path = target.substr(0, target.find('?'));

    // /live is routed before the token check below; upgrade does its own checks.
    if (path == "/live")
        return upgrade(request, local);

    // The game's state and the teleport are the data; the page's own files hold no secret.
    if (path == "/state" || path == "/teleport") {
        const auto header = request.find(beast::string_view("X-Velmap-Token"));
        // A missing, repeated or wrong token gets 401 with an empty body and no keep-alive.
        if (header == request.end() || request.count(beast::string_view("X-Velmap-Token")) != 1 ||
            !m_server.token().matches(view(header->value())))
            return answer(401, {}, "text/plain", false);
        // Set before the method checks, so even a 405 on a request that showed the token marks the
        // connection as authenticated.
        m_authenticated = true;
        // Uses the request's own keep-alive rather than keepAlive, which was computed before this
        // request proved the token.
        const bool kept = request.keep_alive();
        if (path == "/teleport") {
            if (request.method() != http::verb::post)
                return answer(405, "method not allowed\n", "text/plain", kept);
            return serveTeleport(request);
        }
        if (request.method() != http::verb::get)
            return answer(405, "method not allowed\n", "text/plain", kept);
        return answer(200, m_server.feed().json(), "application/json", kept);
    }

    if (request.method() != http::verb::get)
        return answer(405, "method not allowed\n", "text/plain", keepAlive);
    if (path == "/" || path == "/index.html") {
        // An empty page string counts as no page.
        if (m_server.files().page().empty())
            return answer(404, "not found\n", "text/plain", keepAlive);
        auto response = std::make_shared<http::response<http::string_body>>(
            http::status::ok, request.version(), m_server.files().page());
        setCommonHeaders(*response, false);
        response->set(http::field::content_type, "text/html; charset=utf-8");
        response->keep_alive(keepAlive);
        response->prepare_payload();
        return send(response, keepAlive);
    }
    serveFile(request, path, keepAlive);
}

void HttpSession::upgrade(Request &request, const tcp::endpoint &local)
{
    // Only a GET that asks for a WebSocket upgrade is accepted here.
    if (request.method() != http::verb::get || !beast::websocket::is_upgrade(request))
        return answer(426, "WebSocket only\n", "text/plain", false);
    // A page of another origin, another port of this machine included, must not read the feed
    // even when it learnt the token.
    const auto origin = request.find(http::field::origin);
    if (origin == request.end() || request.count(http::field::origin) != 1 ||
        !Server::originAllowed(view(origin->value()), local))
        return answer(403, "foreign origin\n", "text/plain", false);
    // The live-client limit is checked before the options are parsed, so a full server answers 503
    // whatever the query.
    if (!m_server.roomForLive())
        return answer(503, "too many live clients\n", "text/plain", false);
    const std::string_view target = view(request.target());
    const std::size_t mark = target.find('?');
    std::string wrong;
    // Only the text after '?' is parsed; without a '?' the options come from an empty string. On
    // failure, wrong holds the message sent back with the 400.
    const std::optional<LiveOptions> options = LiveOptions::parse(
        mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1), wrong);
    if (!options)
        return answer(400, wrong + "\n", "text/plain", false);
    // The HTTP request deadline is cleared before the stream changes hands.
    m_stream.expires_never();
    // What the client sent after its upgrade request belongs to the WebSocket.
    std::string early = beast::buffers_to_string(m_buffer.data());
    m_buffer.clear();
    // Marked Gone before the stream is moved, so holdsSlot() turns false and no later call of this
    // session uses m_stream.
    enter(State::Gone);
    auto live = std::make_shared<LiveSession>(std::move(m_stream), m_server, *options);
    m_server.addLive(live);
    live->run(std::move(request), std::move(early));
}

void HttpSession::serveFile(const Request &request, std::string_view path, bool keepAlive)
{
    // The request path is only a key into WebFiles; the file opened is the path stored in that
    // entry.
    const WebFiles::File *file = m_server.files().find(path);
    if (!file)
        return answer(404, "not found\n", "text/plain", keepAlive);
    http::file_body::value_type body;
    beast::error_code ec;
    body.open(file->path.string().c_str(), beast::file_mode::scan, ec);
    // A listed file that can't be opened answers 404, like an unknown path.
    if (ec)
        return answer(404, "not found\n", "text/plain", keepAlive);
    auto response = std::make_shared<http::response<http::file_body>>(
        std::piecewise_construct, std::make_tuple(std::move(body)),
        std::make_tuple(http::status::ok, request.version()));
    setCommonHeaders(*response, false);
    response->set(http::field::content_type, file->contentType);
    response->keep_alive(keepAlive);
    response->prepare_payload();
    send(response, keepAlive);
}

void HttpSession::serveTeleport(const Request &request)
{
    const bool keepAlive = request.keep_alive();
    if (!m_server.allowTeleport())
        return answer(403, "teleport is off: start velmap-serve with --allow-teleport\n",
                      "text/plain", keepAlive);
    // Parsed with exceptions off: malformed JSON yields a discarded value, which the check below
    // answers with 400.
    const nlohmann::json body = nlohmann::json::parse(request.body(), nullptr, false);
    if (body.is_discarded() || !body.is_object() || !body.contains("kind") ||
        !body["kind"].is_string() || !body.contains("number") ||
        !body["number"].is_number_integer())
        return answer(400, R"({"error":"expected {\"kind\": \"tag\", \"number\": 5}"})",
                      "application/json", keepAlive);
    const auto number = body["number"].get<std::int64_t>();
    const std::string kind = body["kind"].get<std::string>();
    // The range is checked in 64 bits before narrowing, so -1 or 2147483648 answers 404 without
    // reaching the teleport.
    if (number < 0 || number > std::numeric_limits<std::int32_t>::max())
        return answer(404, R"({"error":"no such item"})", "application/json", keepAlive);

    // The teleport waits its turn on the thread that reads the game; the answer comes after.
    m_server.teleport(kind, static_cast<int>(number),
                      [self = shared_from_this(), keepAlive](StateFeed::TeleportResult result) {
                          if (self->m_state != State::Gone)
                              self->answerTeleport(result, keepAlive);
                      });
}

void HttpSession::answerTeleport(const StateFeed::TeleportResult &result, bool keepAlive)
{
    // Failed, and any outcome not listed, falls through to the generic 409 after the switch.
    switch (result.outcome) {
    case StateFeed::TeleportOutcome::Done:
        return answer(200, nlohmann::json{{"title", result.text}}.dump(), "application/json",
                      keepAlive);
    case StateFeed::TeleportOutcome::UnknownItem:
        return answer(404, R"({"error":"no such item"})", "application/json", keepAlive);
    case StateFeed::TeleportOutcome::Refused:
        return answer(409,
                      nlohmann::json{{"status", StateFeed::statusName(result.status)},
                                     {"reason", gamelink::ItemText::teleportRefusal(result.status)},
                                     {"text", result.text}}
                          .dump(),
                      "application/json", keepAlive);
    case StateFeed::TeleportOutcome::Failed:
        break;
    }
    answer(409,
           nlohmann::json{{"status", StateFeed::statusName(result.status)}, {"text", result.text}}
               .dump(),
           "application/json", keepAlive);
}

void HttpSession::answer(unsigned status, std::string body, std::string_view contentType,
                         bool keepAlive)
{
    auto response = std::make_shared<http::response<http::string_body>>(
        static_cast<http::status>(status), 11, std::move(body));
    setCommonHeaders(*response, true);
    response->set(http::field::content_type, std::string(contentType));
    response->keep_alive(keepAlive);
    response->prepare_payload();
    send(response, keepAlive);
}

int HttpSession::evictionRank(std::chrono::steady_clock::time_point now) const
{
    // Ranks are checked in order, so a closing connection ranks 0 even if it is also stalled or
    // unread.
    if (closing())
        return 0;
    if (waiting() && stalled(now))
        return 1;
    if (unread(now))
        return 2;
    // Sent nothing yet or being read, alike: under a flood of tokenless requests the owner's
    // fresh connection, the youngest, stays until its request is read.
    if (waiting())
        return 3;
    return 4;
}

template <class Response> void HttpSession::send(std::shared_ptr<Response> response, bool keepAlive)
{
    // Written part by part, so that a client that stopped taking its answer shows.
    auto serializer = std::make_shared<
        http::serializer<false, typename Response::body_type, typename Response::fields_type>>(
        *response);
    // The response and its serializer are kept together behind a type-erased pointer. A non-null
    // m_response is also what fail() and unread() take to mean an answer is in flight.
    m_response = std::make_shared<std::pair<std::shared_ptr<Response>, decltype(serializer)>>(
        response, serializer);
    m_lastWritten = std::chrono::steady_clock::now();
    // One deadline for the whole answer; each part written does not extend it.
    m_stream.expires_after(sendTime);
    writeSome(*serializer, keepAlive);
}

// The serializer lives in m_response with the response it reads from, until the last part.
template <class Serializer> void HttpSession::writeSome(Serializer &serializer, bool keepAlive)
{
    http::async_write_some(m_stream, serializer,
                           [self = shared_from_this(), &serializer,
                            keepAlive](boost::system::error_code ec, std::size_t) {
                               // Each part taken refreshes the clock that unread() measures.
                               self->m_lastWritten = std::chrono::steady_clock::now();
                               if (!ec && !serializer.is_done())
                                   return self->writeSome(serializer, keepAlive);
                               // Released before the next step, so fail() and unread() see no
                               // answer in flight.
                               self->m_response.reset();
                               if (ec || !keepAlive)
                                   return self->close();
                               // Keep-alive connections go back to waiting, starting with any
                               // pipelined bytes already buffered.
                               self->waitForRequest();
                           });
}

void HttpSession::close()
{
    if (m_state == State::Gone)
        return;
    enter(State::Closing);
    boost::system::error_code ec;
    // Sends FIN after the answer while the read side stays open for draining. If shutdown fails,
    // the connection is simply evicted.
    m_stream.socket().shutdown(tcp::socket::shutdown_send, ec);
    if (ec)
        return evict();
    // What the client still sends is read and dropped for a moment, so that closing with unread
    // data does not reset the connection before the client has read the answer.
    m_buffer.clear();
    m_stream.expires_after(std::chrono::seconds(2));
    drain(0);
}

void HttpSession::drain(std::size_t drained)
{
    // Reads come 4096 bytes at a time. After sixteen full reads, 65536 is not over the limit, so
    // one more read runs; the seventeenth brings 69632, and the next call evicts.
    constexpr std::size_t limit = 64 * 1024;
    if (drained > limit)
        return evict();
    m_stream.async_read_some(
        m_buffer.prepare(4096),
        [self = shared_from_this(), drained](boost::system::error_code ec, std::size_t n) {
            // The client's own close arrives here as an error too, which is the normal end of a
            // drain.
            if (ec)
                return self->evict();
            // Cleared each time, so the drained data never grows the buffer.
            self->m_buffer.clear();
            self->drain(drained + n);
        });
}

} // namespace webmap
