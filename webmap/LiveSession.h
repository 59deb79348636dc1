#pragma once

#include "webmap/LiveOptions.h"
#include "webmap/RouteWorker.h"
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
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace webmap {

// One /live client: its first message is the token; then it gets the whole state and each
// change after it (the form is in StateFeed.h). It may ask for the whole state again; a client
// that sends anything else, stops answering pings or reads too slowly is dropped.
//
// A client that asks for fields of its own (LiveOptions: its route, the cue) gets messages made
// for it alone: the same changes with its own fields beside them, each sent when it differs from
// what the client holds, and a seq of its own that counts exactly the messages it got.
//   "cue": {"distance": 42.17, "kind": "tag", "number": 3}   in world units, in 3D: the nearest
//          of its kinds, or its route's next stop still listed; null while the game is not found,
//          CJ not read or nothing of its kinds left. Sent at every refresh where it changed.
// With edits=1 (the page's own form) a new order of the route comes as "routeEdit"
// (RouteWorker::edit) in place of "route" when the client holds the order just before it and the
// edit is the shorter; the whole state always holds the whole "route". Then "cue" also comes
// only when its target changes, the client measuring the distance from CJ's place itself, and
// "next" at once when its stop changes but otherwise at most once a second.
class LiveSession : public std::enable_shared_from_this<LiveSession>
{
public:
    LiveSession(boost::beast::tcp_stream stream, Server &server, LiveOptions options = {});
    // early: the bytes the client sent after its upgrade request, already read.
    void run(boost::beast::http::request<boost::beast::http::string_body> request,
             std::string early);
    void send(std::shared_ptr<const std::string> message);
    // One refresh of the server: message and change are what the feed changed (the same as
    // text and as the object), both null when nothing did.
    void tick(const std::shared_ptr<const std::string> &message, const nlohmann::json *change);

    // The close code a client sees when its token is missing or wrong.
    static constexpr std::uint16_t tokenRefused = 4001;

    // What the server weighs when all live slots are taken.
    bool holdsSlot() const { return !m_dropped; }
    bool awaitingToken() const { return !m_open && !m_closing && !m_dropped; }
    // A client that has not taken a message for this long, or not answered a ping: a phone that
    // left the network or sleeps. It keeps its place until a newcomer needs one.
    bool unresponsive(std::chrono::steady_clock::time_point now) const;
    static constexpr std::chrono::seconds silentTime{5};
    std::chrono::steady_clock::time_point since() const { return m_since; }
    void evict() { drop(); }

private:
    void awaitToken();
    void refuse();
    void read();
    void writeNext();
    void schedulePing();
    void drop();
    void sendWhole();
    void routeTold(std::shared_ptr<const RouteWorker::Told> told);
    nlohmann::json cue() const;
    // Whether two values of "cue" or "next" name the same item.
    static bool sameTarget(const nlohmann::json &a, const nlohmann::json &b);
    static constexpr std::chrono::seconds nextTextInterval{1};
    // permessage-deflate for each client that asks: the whole state at connect shrinks to a fifth
    // with the full window; level 6 costs a small change no more than level 1 and packs it tighter.
    // Each session's compressor takes some 140 kB.
    static constexpr int deflateWindowBits = 15;
    static constexpr int deflateLevel = 6;
    static constexpr int deflateMemLevel = 4;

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
    boost::asio::steady_timer m_pingTimer;
    bool m_pinged = false;
    // When the client last answered a ping or said anything, and when the message now being
    // written was begun.
    std::chrono::steady_clock::time_point m_heard;
    std::chrono::steady_clock::time_point m_writeBegan;

    LiveOptions m_options;
    std::shared_ptr<RouteWorker::Client> m_route;
    // The route as last told, and the number of the order the client holds (0: none yet).
    std::shared_ptr<const RouteWorker::Told> m_told;
    std::uint64_t m_heldOrder = 0;
    // This client's own fields but the route as they are now and as it holds them.
    nlohmann::json m_fields = nlohmann::json::object();
    nlohmann::json m_sent = nlohmann::json::object();
    std::uint64_t m_seq = 0;
    std::chrono::steady_clock::time_point m_nextSent;
};

} // namespace webmap
