// velmap-serve as a real process beside the stand-in game, reached by real TCP clients on
// loopback.
#include "gamelink/GameLink.h"
#include "gamelink/TextTable.h"
#include "session/GameSession.h"
#include "tests/gamelink/PrivateXServer.h"
#include "tests/gamelink/SpawnProcess.h"
#include "tests/gamelink/StandinProcess.h"
#include "tests/gamesave/TestSave.h"
#include "tests/webmap/Flood.h"
#include "tests/webmap/ServeProcess.h"
#include "tests/webmap/TestClient.h"

#include <algorithm>
#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using json = nlohmann::json;
using namespace std::chrono_literals;

bool eventually(const std::function<bool()> &condition, std::chrono::milliseconds limit = 5s)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition())
            return true;
        std::this_thread::sleep_for(50ms);
    }
    return condition();
}

// The token folder of this run, removed when the run ends.
std::filesystem::path configFolder;

std::string configHome()
{
    static const bool made = [] {
        std::random_device random;
        for (int attempt = 0; attempt < 100 && configFolder.empty(); ++attempt) {
            const auto candidate = std::filesystem::temp_directory_path() /
                                   ("velmap-serve-test-" + std::to_string(random()));
            if (std::filesystem::create_directory(candidate))
                configFolder = candidate;
        }
        if (configFolder.empty()) {
            std::fputs("no token folder of our own\n", stderr);
            std::abort();
        }
        std::atexit([] { std::filesystem::remove_all(configFolder); });
        return true;
    }();
    return made ? configFolder.string() : "";
}

// A WebSocket client of /live: it opens with the page's own Origin and sends the token as its
// first message, unless told otherwise. A read that times out leaves the client unusable, as a
// cancelled WebSocket read does.
class LiveClient
{
public:
    struct Opening
    {
        std::optional<std::string> token;
        std::optional<std::string> origin; // the server's own when unset
        std::string target = "/live";
        // Offers permessage-deflate, as browsers do.
        bool deflate = false;
    };

    LiveClient(unsigned short port, const Opening &opening) : m_ws(m_io)
    {
        beast::error_code ec;
        m_ws.next_layer().connect({net::ip::make_address("127.0.0.1"), port}, ec);
        const std::string host = "127.0.0.1:" + std::to_string(port);
        const std::string origin = opening.origin.value_or("http://" + host);
        m_ws.set_option(websocket::stream_base::decorator([origin](websocket::request_type &r) {
            if (!origin.empty())
                r.set(beast::http::field::origin, origin);
        }));
        websocket::permessage_deflate deflate;
        deflate.client_enable = opening.deflate;
        m_ws.set_option(deflate);
        if (!ec)
            m_ws.handshake(m_response, host, opening.target, ec);
        if (!ec && opening.token)
            m_ws.write(net::buffer(*opening.token), ec);
        m_open = !ec;
    }
    LiveClient(unsigned short port, const std::string &token) : LiveClient(port, Opening{token, {}})
    {
    }
    bool open() const { return m_open; }
    std::optional<json> next(std::chrono::milliseconds limit = 10s)
    {
        beast::flat_buffer buffer;
        bool done = false;
        m_ws.async_read(buffer, [&](beast::error_code ec, std::size_t) {
            m_error = ec;
            done = true;
        });
        m_io.restart();
        m_io.run_for(limit);
        if (!done) {
            // Closed rather than cancelled: Beast meets a cancelled read by tearing the
            // connection down, reading on until the server gives it up, which may take as long
            // as the server's close handshake waits.
            beast::error_code ignored;
            m_ws.next_layer().close(ignored);
            m_io.restart();
            m_io.run();
            m_error = net::error::timed_out;
            return std::nullopt;
        }
        if (m_error)
            return std::nullopt;
        return json::parse(beast::buffers_to_string(buffer.data()), nullptr, false);
    }
    bool say(const std::string &text)
    {
        beast::error_code ec;
        m_ws.text(true);
        m_ws.write(net::buffer(text), ec);
        return !ec;
    }
    websocket::stream<net::ip::tcp::socket> &ws() { return m_ws; }
    beast::error_code error() const { return m_error; }
    // The server's answer to the upgrade.
    const websocket::response_type &response() const { return m_response; }

private:
    net::io_context m_io;
    websocket::stream<net::ip::tcp::socket> m_ws;
    websocket::response_type m_response;
    bool m_open = false;
    beast::error_code m_error;
};

class ServeTest : public ::testing::Test
{
protected:
#ifndef _WIN32
    // A display of each test's own, which its game's window alone is on: the server finds no
    // other test's game there, so that the tests need not wait for each other.
    void SetUp() override
    {
        ASSERT_TRUE(m_display.start());
        ::setenv("DISPLAY", m_display.display().c_str(), 1);
    }
    PrivateXServer m_display;
#endif

    void start(const std::vector<std::string> &standinOptions = {},
               const std::vector<std::string> &serveOptions = {})
    {
        m_standin = std::make_unique<StandinProcess>(standinOptions);
        ASSERT_TRUE(m_standin->ready());
        m_serve = std::make_unique<ServeProcess>(configHome(), serveOptions);
        ASSERT_TRUE(m_serve->ready()) << m_serve->firstLine();
    }

    unsigned short port() const
    {
        return m_serve->port();
    }
    std::string host() const
    {
        return "127.0.0.1:" + std::to_string(port());
    }
    std::string token() const
    {
        return m_serve->token();
    }

    std::string request(const std::string &bytes, unsigned short at = 0)
    {
        TestClient client(at ? at : port());
        if (!client.send(bytes))
            return {};
        return client.readResponse();
    }
    std::string get(const std::string &target, const std::string &headers = {})
    {
        return request("GET " + target + " HTTP/1.1\r\nHost: " + host() + "\r\n" + headers +
                       "Connection: close\r\n\r\n");
    }
    std::string tokenHeader() const
    {
        return "X-Velmap-Token: " + token() + "\r\n";
    }
    json state()
    {
        return json::parse(bodyOf(get("/state", tokenHeader())), nullptr, false);
    }
    std::string teleport(const std::string &body, const std::string &tokenHeader,
                         unsigned short at = 0)
    {
        const unsigned short p = at ? at : port();
        return request("POST /teleport HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(p) + "\r\n" +
                           tokenHeader + "Content-Type: application/json\r\n" + "Content-Length: " +
                           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body,
                       p);
    }

    std::unique_ptr<StandinProcess> m_standin;
    std::unique_ptr<ServeProcess> m_serve;
};

const json *findItem(const json &state, const std::string &kind, int number)
{
    for (const json &item : state["items"]) {
        if (item["kind"] == kind && item["number"] == number)
            return &item;
    }
    return nullptr;
}

TEST_F(ServeTest, stateListsTheGamesItemsAndFollowsMoveAndCollect)
{
    start();
    // The same game read by a link of the test's own, across the process boundary too.
    gamelink::GameLink link;
    ASSERT_TRUE(link.refresh());
    json s = state();
    ASSERT_FALSE(s.is_discarded());
    EXPECT_EQ(s["status"], "ok");
    EXPECT_EQ(s["statusText"], "");
    EXPECT_EQ(s["release"], "1.0 US");
    ASSERT_EQ(s["items"].size(), link.items().size() - 1);
    for (std::size_t i = 1; i < link.items().size(); ++i) {
        const gamelink::MapItem &item = link.items()[i];
        const json &got = s["items"][i - 1];
        EXPECT_EQ(got["kind"], gamelink::TextTable::kindName(item.kind));
        EXPECT_EQ(got["number"], item.number);
        EXPECT_NEAR(got["x"].get<double>(), item.x, 0.01);
        EXPECT_NEAR(got["y"].get<double>(), item.y, 0.01);
        EXPECT_NEAR(got["z"].get<double>(), item.z, 0.01);
        EXPECT_TRUE(got["title"].get<std::string>().starts_with(
            std::string(gamelink::TextTable::kindName(item.kind)) + " #" +
            std::to_string(item.number) + " at ("));
    }
    EXPECT_EQ(s["player"]["title"], "CJ #0 at (1500/-1000/20)");

    ASSERT_EQ(m_standin->command("move 300 900 14.5"), "ok");
    ASSERT_TRUE(eventually([&] {
        s = state();
        return s["player"]["title"] == "CJ #0 at (300/900/14)";
    }));
    EXPECT_EQ(s["player"]["x"], 300.0);
    EXPECT_EQ(s["player"]["z"], 14.5);
    // Newest first; the start point is still there behind it.
    ASSERT_GE(s["trail"].size(), 2u);
    EXPECT_EQ(s["trail"][0], json::array({300.0, 900.0}));
    EXPECT_EQ(s["trail"].back(), json::array({1500.0, -1000.0}));

    ASSERT_NE(findItem(s, "tag", 0), nullptr);
    ASSERT_EQ(m_standin->command("collect tag 0"), "ok");
    ASSERT_TRUE(eventually([&] { return findItem(state(), "tag", 0) == nullptr; }));
    EXPECT_NE(findItem(state(), "tag", 2), nullptr);

    // The game goes away: the status says so, the player and trail are gone.
    m_standin->kill();
    ASSERT_TRUE(eventually([&] { return state()["status"] == "not running"; }));
    s = state();
    EXPECT_EQ(s["statusText"], "GTA:SA NOT running?!");
    EXPECT_TRUE(s["player"].is_null());
    EXPECT_TRUE(s["trail"].empty());
    EXPECT_TRUE(s["items"].empty());
}

TEST_F(ServeTest, liveSendsTheWholeStateAtConnectThenOnlyWhatChanged)
{
    start();
    LiveClient live(port(), token());
    ASSERT_TRUE(live.open());
    std::optional<json> first = live.next();
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, state());
    EXPECT_EQ((*first)["v"], 2);
    EXPECT_EQ((*first)["full"], true);
    std::uint64_t seq = (*first)["seq"].get<std::uint64_t>();

    // A change says what changed and nothing else.
    const std::set<std::string> movedMembers = {"v", "seq", "player", "trail"};
    ASSERT_EQ(m_standin->command("move 700 -800 3"), "ok");
    std::optional<json> moved = live.next();
    ASSERT_TRUE(moved) << live.error().message();
    EXPECT_EQ((*moved)["v"], 2);
    EXPECT_EQ((*moved)["seq"], ++seq);
    EXPECT_EQ((*moved)["player"]["title"], "CJ #0 at (700/-800/3)");
    for (const auto &[name, value] : moved->items())
        EXPECT_TRUE(movedMembers.contains(name)) << name;

    // While CJ drives the player is read ten times a second; the trail still looks twice.
    std::atomic<bool> moving = true;
    std::thread mover([&] {
        for (int i = 0; moving; ++i) {
            m_standin->command("move " + std::to_string(i * 10) + " 0 0");
            std::this_thread::sleep_for(50ms);
        }
    });
    const auto begin = std::chrono::steady_clock::now();
    int messages = 0;
    std::size_t trailPoints = 0;
    while (std::chrono::steady_clock::now() - begin < 3s) {
        std::optional<json> change = live.next(5s);
        if (!change)
            break;
        ++messages;
        EXPECT_EQ((*change)["seq"], ++seq);
        if (change->contains("trail"))
            trailPoints += (*change)["trail"]["add"].size();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    moving = false;
    mover.join();
    EXPECT_GT(messages, 2.0 * seconds + 1.0);
    EXPECT_LE(messages, 10.0 * seconds + 1.0);
    EXPECT_GE(trailPoints, 2u);
    EXPECT_LE(trailPoints, 2.0 * seconds + 1.0);

    // Without a change nothing is sent (the stand-in's player stands still again).
    while (live.next(1500ms)) {
    }
    EXPECT_EQ(live.error(), net::error::timed_out);
}

// What a client of the change messages does, as the README tells it.
void applyChange(json &state, const json &change)
{
    for (const auto &[name, value] : change.items()) {
        if (name == "trail") {
            json &trail = state["trail"];
            if (value.value("clear", false))
                trail = json::array();
            for (std::size_t i = value.value("drop", std::size_t{0}); i > 0 && !trail.empty(); --i)
                trail.erase(trail.end() - 1);
            if (value.contains("add"))
                trail.insert(trail.begin(), value["add"].begin(), value["add"].end());
        } else if (name == "items") {
            json kept = json::array();
            for (const json &item : state["items"]) {
                const std::string kind = item["kind"];
                bool changed = false;
                if (value.contains("gone") && value["gone"].contains(kind)) {
                    for (const json &number : value["gone"][kind])
                        changed = changed || number == item["number"];
                }
                for (const json &come : value.value("come", json::array()))
                    changed = changed || (come["kind"] == kind && come["number"] == item["number"]);
                if (!changed)
                    kept.push_back(item);
            }
            for (const json &come : value.value("come", json::array()))
                kept.push_back(come);
            state["items"] = std::move(kept);
        } else if (name == "routeEdit") {
            json &route = state["route"];
            if (value.contains("moves")) {
                for (const json &move : value["moves"]) {
                    const json stop = route[move[0].get<std::size_t>()];
                    route.erase(route.begin() + move[0].get<std::ptrdiff_t>());
                    route.insert(route.begin() + move[1].get<std::ptrdiff_t>(), stop);
                }
            } else {
                const auto at = route.begin() + value["at"].get<std::ptrdiff_t>();
                route.erase(at, at + value["cut"].get<std::ptrdiff_t>());
                route.insert(route.begin() + value["at"].get<std::ptrdiff_t>(),
                             value["put"].begin(), value["put"].end());
            }
            EXPECT_EQ(route.size(), value["size"].get<std::size_t>());
        } else {
            state[name] = value;
        }
    }
}

// The items in one order, whatever order their changes brought them in.
json sortedItems(json state)
{
    std::sort(state["items"].begin(), state["items"].end(), [](const json &a, const json &b) {
        return std::make_pair(a["kind"].get<std::string>(), a["number"].get<int>()) <
               std::make_pair(b["kind"].get<std::string>(), b["number"].get<int>());
    });
    return state;
}

// The feed is deflated for a client that offers permessage-deflate, as every browser does, and
// plain for one that does not: both read the same messages.
TEST_F(ServeTest, liveDeflatesForAClientThatAsksAndStaysPlainForOneThatDoesNot)
{
    start();
    for (const bool deflate : {true, false}) {
        SCOPED_TRACE(deflate ? "deflating" : "plain");
        LiveClient live(port(), LiveClient::Opening{token(), {}, "/live", deflate});
        ASSERT_TRUE(live.open());
        const std::string extensions(live.response()[beast::http::field::sec_websocket_extensions]);
        EXPECT_EQ(extensions.starts_with("permessage-deflate"), deflate) << extensions;
        std::optional<json> first = live.next();
        ASSERT_TRUE(first);
        EXPECT_EQ(*first, state());
        const std::uint64_t seq = (*first)["seq"].get<std::uint64_t>();
        ASSERT_EQ(m_standin->command(deflate ? "move 700 -800 3" : "move 900 -800 3"), "ok");
        std::optional<json> moved = live.next();
        ASSERT_TRUE(moved) << live.error().message();
        EXPECT_EQ((*moved)["seq"], seq + 1);
        EXPECT_EQ((*moved)["player"], state()["player"]);
    }
    // What the server sends a client that did not ask: frames with no compression bit (RSV1).
    TestClient raw(port());
    ASSERT_TRUE(raw.send(upgradeRequest(host())));
    const std::string upgrade = raw.readResponse();
    ASSERT_EQ(statusOf(upgrade), 101) << upgrade;
    EXPECT_EQ(headerOf(upgrade, "Sec-WebSocket-Extensions"), "");
    ASSERT_TRUE(raw.send(clientText(token())));
    const std::string frames = raw.readAll(1500ms);
    ASSERT_GE(frames.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(frames[0]) & 0x70, 0) << "the first frame's RSV bits";
}

TEST_F(ServeTest, aClientThatAppliesEveryChangeHoldsTheWholeState)
{
    // The demo drives and collects; then the game goes away and another one starts.
    start({"--scenario", "demo"});
    LiveClient live(port(), token());
    ASSERT_TRUE(live.open());
    std::optional<json> mine = live.next();
    ASSERT_TRUE(mine);
    std::set<std::string> seen;
    auto follow = [&](const std::function<bool()> &until) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!until() && std::chrono::steady_clock::now() < deadline) {
            std::optional<json> change = live.next();
            ASSERT_TRUE(change) << live.error().message();
            ASSERT_FALSE(change->contains("full"));
            ASSERT_EQ((*change)["seq"], (*mine)["seq"].get<std::uint64_t>() + 1);
            for (const auto &[name, value] : change->items()) {
                seen.insert(name);
                if (value.is_object())
                    for (const auto &[part, ignored] : value.items())
                        seen.insert(name + "." + part);
            }
            applyChange(*mine, *change);
        }
    };
    // The whole state again, asked for on the socket, comes in its place among the changes.
    auto matchesWhole = [&] {
        ASSERT_TRUE(live.say(R"({"want":"full"})"));
        std::optional<json> whole;
        for (;;) {
            whole = live.next();
            ASSERT_TRUE(whole) << live.error().message();
            if (whole->contains("full"))
                break;
            applyChange(*mine, *whole);
        }
        EXPECT_EQ(sortedItems(*mine), sortedItems(*whole));
        *mine = *whole;
    };

    const std::size_t itemsAtStart = (*mine)["items"].size();
    const json last = (*mine)["items"].back();
    ASSERT_EQ(m_standin->command("collect " + last["kind"].get<std::string>() + " " +
                                 std::to_string(last["number"].get<int>())),
              "ok");
    follow([&] { return (*mine)["items"].size() < itemsAtStart && (*mine)["trail"].size() >= 4; });
    matchesWhole();

    m_standin->kill();
    follow([&] { return (*mine)["status"] == "not running"; });
    EXPECT_TRUE((*mine)["items"].empty());
    EXPECT_TRUE((*mine)["trail"].empty());
    EXPECT_TRUE((*mine)["player"].is_null());
    matchesWhole();

    m_standin = std::make_unique<StandinProcess>(std::vector<std::string>{});
    ASSERT_TRUE(m_standin->ready());
    follow([&] { return (*mine)["status"] == "ok" && !(*mine)["items"].empty(); });
    matchesWhole();
    for (const char *part :
         {"player", "status", "statusText", "trail.add", "trail.clear", "items.gone", "items.come"})
        EXPECT_TRUE(seen.contains(part)) << part;
}

TEST_F(ServeTest, teleportMovesThePlayerOnlyWhenAllowedAndToAnItemOfTheGame)
{
    start({}, {"--allow-teleport"});
    ServeProcess refusing(configHome(), {});
    ASSERT_TRUE(refusing.ready());
    const std::string header = "X-Velmap-Token: " + token() + "\r\n";

    struct Case
    {
        const char *name;
        std::string body;
        std::string header;
        bool allowed;
        int status;
    };
    const Case refused[] = {
        {"teleport off", R"({"kind":"tag","number":0})", header, false, 403},
        {"no token", R"({"kind":"tag","number":0})", "", true, 401},
        {"wrong token", R"({"kind":"tag","number":0})",
         "X-Velmap-Token: 0123456789abcdef0123456789abcdef\r\n", true, 401},
        {"cookie is not enough", R"({"kind":"tag","number":0})",
         "Cookie: velmap_token=" + token() + "\r\n", true, 401},
        {"unknown number", R"({"kind":"tag","number":1})", header, true, 404},
        {"the player is no item", R"({"kind":"CJ","number":0})", header, true, 404},
        {"unknown kind", R"({"kind":"car","number":0})", header, true, 404},
        {"coordinates are not taken", R"({"x":1,"y":2,"z":3})", header, true, 400},
        {"not JSON", "tag 0", header, true, 400},
        {"number as text", R"({"kind":"tag","number":"0"})", header, true, 400},
    };
    const std::array<float, 3> before = m_standin->player();
    for (const Case &c : refused) {
        SCOPED_TRACE(c.name);
        const std::string response = teleport(c.body, c.header, c.allowed ? 0 : refusing.port());
        EXPECT_EQ(statusOf(response), c.status) << response;
        EXPECT_EQ(m_standin->player(), before);
    }

    const std::string done = teleport(R"({"kind":"snapshot","number":2})", header);
    ASSERT_EQ(statusOf(done), 200) << done;
    EXPECT_EQ(json::parse(bodyOf(done))["title"], "snapshot #2 at (500/-1500/5)");
    const std::array<float, 3> after = m_standin->player();
    EXPECT_FLOAT_EQ(after[0], 500.0f);
    EXPECT_FLOAT_EQ(after[1], -1500.0f);
    EXPECT_NEAR(after[2], 5.05f, 1e-4f);

    // An item collected since the page last saw it is looked up in the game's current list.
    ASSERT_EQ(m_standin->command("collect snapshot 0"), "ok");
    EXPECT_EQ(statusOf(teleport(R"({"kind":"snapshot","number":0})", header)), 404);

    m_standin->kill();
    const std::string failed = teleport(R"({"kind":"tag","number":0})", header);
    EXPECT_EQ(statusOf(failed), 409) << failed;
    const json reason = json::parse(bodyOf(failed), nullptr, false);
    EXPECT_EQ(reason["status"], "not running");
    EXPECT_EQ(reason["text"], "Couldn't teleport, GTA:SA NOT running?!");
}

TEST_F(ServeTest, theDataNeedsTheTokenHeaderAndEveryRequestTheServersOwnHostAndFile)
{
    start();
    const std::string t = token();
    const std::string wrong = "ffffffffffffffffffffffffffffffff";
    const std::string header = "X-Velmap-Token: " + t + "\r\n";
    struct Case
    {
        const char *name;
        std::string target;
        std::string headers;
        int status;
    };
    const Case cases[] = {
        {"state without token", "/state", "", 401},
        {"state, wrong token", "/state", "X-Velmap-Token: " + wrong + "\r\n", 401},
        {"state, short token", "/state", "X-Velmap-Token: " + t.substr(0, 31) + "\r\n", 401},
        {"state, token twice", "/state", header + header, 401},
        // Only the header: an address or a cookie is shared with other pages and the history.
        {"state, token in the address", "/state?token=" + t, "", 401},
        {"state, cookie", "/state", "Cookie: velmap_token=" + t + "\r\n", 401},
        {"state, token", "/state", header, 200},
        {"page without token", "/", "", 200},
        {"script without token", "/app.js", "", 200},
        {"icon without token", "/images/tag.png", "", 200},
        {"leaflet", "/leaflet/leaflet.js", "", 200},
        {"leaflet's images", "/leaflet/images/layers.png", "", 200},
        {"marker clusters", "/leaflet/leaflet.markercluster.js", "", 200},
        {"dot dot", "/../../etc/passwd", "", 404},
        {"dot dot in a folder", "/images/../../../etc/passwd", "", 404},
        {"encoded dot dot", "/%2e%2e/%2e%2e/etc/passwd", "", 404},
        {"the page's source by name", "/web/index.html", "", 404},
        {"double slash", "//etc/passwd", "", 404},
        {"a file beside the icons", "/images/../CMakeLists.txt", "", 404},
        {"absolute form", "http://127.0.0.1/etc/passwd", "", 404},
        {"websocket path without upgrade", "/live", header, 426},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string response = get(c.target, c.headers);
        EXPECT_EQ(statusOf(response), c.status) << response.substr(0, 200);
        if (c.status == 401) {
            EXPECT_EQ(bodyOf(response), "");
        }
        EXPECT_EQ(headerOf(response, "X-Content-Type-Options"), "nosniff");
        EXPECT_TRUE(
            headerOf(response, "Content-Security-Policy").starts_with("default-src 'self'"));
        EXPECT_EQ(headerOf(response, "Set-Cookie"), "");
    }

    // DNS rebinding: a page of another name that resolves to us.
    const std::string p = std::to_string(port());
    for (const std::string &hostHeader :
         {std::string("evil.example:") + p, std::string("127.0.0.1"), std::string("127.0.0.1:1"),
          std::string("localhost.evil.example:") + p, std::string("127.0.0.2:") + p}) {
        SCOPED_TRACE(hostHeader);
        const std::string response = request("GET /state HTTP/1.1\r\nHost: " + hostHeader + "\r\n" +
                                             header + "Connection: close\r\n\r\n");
        EXPECT_EQ(statusOf(response), 421);
        EXPECT_EQ(bodyOf(response).find("items"), std::string::npos);
        EXPECT_EQ(statusOf(request("GET / HTTP/1.1\r\nHost: " + hostHeader + "\r\n\r\n")), 421);
    }
    EXPECT_EQ(statusOf(request("GET /state HTTP/1.1\r\n" + header + "Connection: close\r\n\r\n")),
              421);
    EXPECT_EQ(statusOf(request("GET /state HTTP/1.1\r\nHost: localhost:" + p + "\r\n" + header +
                               "Connection: close\r\n\r\n")),
              200);

    const std::string page = get("/");
    ASSERT_EQ(statusOf(page), 200);
    EXPECT_EQ(page.find(t), std::string::npos);
    EXPECT_EQ(headerOf(get("/state", header), "Cache-Control"), "no-store");
    EXPECT_EQ(headerOf(get("/state", header), "Content-Type"), "application/json");
    // Every URL of the page is relative; nothing comes from outside the machine.
    const std::string html = bodyOf(page);
    EXPECT_EQ(html.find("http"), std::string::npos);
    EXPECT_EQ(html.find("src=\"/"), std::string::npos);
    EXPECT_EQ(html.find("href=\"/"), std::string::npos);
}

TEST_F(ServeTest, liveTakesTheTokenAsItsFirstMessageFromThePagesOwnOrigin)
{
    start();
    const std::string own = "http://" + host();
    struct Case
    {
        const char *name;
        std::string origin;
        int status;
    };
    // Another port of this machine is another origin: the attack came from there.
    const Case refused[] = {
        {"another port", "http://127.0.0.1:" + std::to_string(port() + 1), 403},
        {"another site", "http://evil.example", 403},
        {"https", "https://" + host(), 403},
        {"with a path", own + "/", 403},
        {"opaque", "null", 403},
        {"none", "", 403},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.name);
        TestClient client(port());
        ASSERT_TRUE(client.send(upgradeRequest(host(), c.origin) + clientText(token())));
        EXPECT_EQ(statusOf(client.readResponse()), c.status);
        EXPECT_TRUE(client.closedWithin(5s));
    }
    LiveClient localhost(port(), {token(), "http://localhost:" + std::to_string(port())});
    EXPECT_TRUE(localhost.open());
    EXPECT_TRUE(localhost.next());

    struct Said
    {
        const char *name;
        std::optional<std::string> message;
        int closeCode;
    };
    const Said wrong[] = {
        {"wrong token", std::string("ffffffffffffffffffffffffffffffff"), 4001},
        {"token and more", token() + " ", 4001},
        {"too long", std::string(200, 'a'), 1009},
        {"nothing", std::nullopt, 4001},
    };
    for (const Said &w : wrong) {
        SCOPED_TRACE(w.name);
        const auto begin = std::chrono::steady_clock::now();
        LiveClient live(port(), {w.message, {}});
        ASSERT_TRUE(live.open());
        // Closed without a single state.
        EXPECT_FALSE(live.next(8s));
        EXPECT_EQ(live.error(), websocket::error::closed) << live.error().message();
        EXPECT_EQ(live.ws().reason().code, w.closeCode);
        const auto took = std::chrono::steady_clock::now() - begin;
        if (!w.message) {
            EXPECT_GE(took, 1900ms);
        }
        EXPECT_LT(took, 6s);
    }
    EXPECT_TRUE(m_serve->running());
}

TEST_F(ServeTest, connectionsThatShowedTheTokenKeepTheirSlotsOthersMakeRoom)
{
    start();
    // Keep-alive connections that each got the state with the token.
    auto authenticated = [&](const char *from, int count) {
        std::vector<std::unique_ptr<TestClient>> held;
        for (int i = 0; i < count; ++i) {
            held.push_back(std::make_unique<TestClient>(port(), 0, from));
            EXPECT_TRUE(held.back()->send("GET /state HTTP/1.1\r\nHost: " + host() + "\r\n" +
                                          tokenHeader() + "\r\n"));
            EXPECT_EQ(statusOf(held.back()->readResponse()), 200);
        }
        return held;
    };
    auto stillServed = [&](TestClient &client) {
        return client.send("GET /state HTTP/1.1\r\nHost: " + host() + "\r\n" + tokenHeader() +
                           "\r\n") &&
               statusOf(client.readResponse()) == 200;
    };
    // Eight from one address are all that address gets.
    auto first = authenticated("127.0.0.1", 8);
    TestClient ninth(port(), 0, "127.0.0.1");
    EXPECT_EQ(statusOf(ninth.readAll(5s)), 503);
    // Sixteen in all.
    auto second = authenticated("127.0.0.2", 8);
    TestClient seventeenth(port(), 0, "127.0.0.3");
    EXPECT_EQ(statusOf(seventeenth.readAll(5s)), 503);

    // Idle connections without the token make room, the longest idle first.
    second.clear();
    std::vector<std::unique_ptr<TestClient>> idle;
    for (int i = 0; i < 8; ++i) {
        idle.push_back(std::make_unique<TestClient>(port(), 0, "127.0.0.2"));
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(eventually([&] {
        TestClient probe(port(), 0, "127.0.0.3");
        return probe.send("GET /state HTTP/1.1\r\nHost: " + host() + "\r\n" + tokenHeader() +
                          "Connection: close\r\n\r\n") &&
               statusOf(probe.readResponse()) == 200;
    }));
    EXPECT_TRUE(idle.front()->closedWithin(1s));
    EXPECT_FALSE(idle.back()->closedNow());
    for (auto &client : first)
        EXPECT_TRUE(stillServed(*client));
}

TEST_F(ServeTest, liveClientsHaveSlotsOfTheirOwn)
{
    start();
    std::vector<std::unique_ptr<LiveClient>> live;
    for (int i = 0; i < 16; ++i) {
        live.push_back(std::make_unique<LiveClient>(port(), token()));
        ASSERT_TRUE(live.back()->next()) << i;
    }
    // The page's files and the state are served beside them.
    EXPECT_EQ(statusOf(get("/", "")), 200);
    EXPECT_EQ(statusOf(get("/state", tokenHeader())), 200);
    // Every one of the sixteen showed the token: a seventeenth is turned away.
    EXPECT_EQ(statusOf(request(upgradeRequest(host()))), 503);

    // One that has not shown the token yet makes room for a newcomer at once.
    live.pop_back();
    std::unique_ptr<LiveClient> waiting;
    ASSERT_TRUE(eventually([&] {
        waiting = std::make_unique<LiveClient>(port(), LiveClient::Opening{std::nullopt, {}});
        return waiting->open();
    }));
    LiveClient newcomer(port(), token());
    ASSERT_TRUE(newcomer.next());
    // Well before its 2 s for the token are over.
    EXPECT_FALSE(waiting->next(1s));
    EXPECT_NE(waiting->error(), net::error::timed_out);
    // The others are still served: each asks for the whole state again and gets it.
    for (auto &client : live)
        EXPECT_TRUE(client->say(R"({"want":"full"})") && client->next(5s));
}

// Phones that left the Wi-Fi or sleep keep their connections for a long while; the owner's new
// page gets one of their places once they have not read, or answered a ping, for 5 s.
TEST_F(ServeTest, liveClientsThatStopReadingGiveTheirPlacesToANewPage)
{
    start();
    std::vector<std::unique_ptr<LiveClient>> sleeping;
    for (int i = 0; i < 16; ++i) {
        sleeping.push_back(std::make_unique<LiveClient>(port(), token()));
        ASSERT_TRUE(sleeping.back()->next()) << i;
    }
    const auto stopped = std::chrono::steady_clock::now();
    EXPECT_EQ(statusOf(request(upgradeRequest(host()))), 503);
    std::unique_ptr<LiveClient> page;
    ASSERT_TRUE(eventually(
        [&] {
            page = std::make_unique<LiveClient>(port(), token());
            return page->open() && page->next(1s);
        },
        10s));
    const auto took = std::chrono::steady_clock::now() - stopped;
    std::printf("the new page let in %.1f s after the others stopped reading\n",
                std::chrono::duration<double>(took).count());
    EXPECT_LT(took, 6s);
    // It took one place: the others that stopped are kept until another newcomer needs one.
    int kept = 0;
    for (auto &client : sleeping)
        kept += client->say(R"({"want":"full"})") && client->next(5s).has_value();
    EXPECT_EQ(kept, 15);
}

TEST_F(ServeTest, limitsOnSizesAndTimes)
{
    start();
    const std::string bigHeader(9 * 1024, 'a');
    EXPECT_EQ(statusOf(get("/state", tokenHeader() + "X-Padding: " + bigHeader + "\r\n")), 431);
    const std::string smallHeader(7 * 1024, 'a');
    EXPECT_EQ(statusOf(get("/state", tokenHeader() + "X-Padding: " + smallHeader + "\r\n")), 200);
    // The limit is on all fields together, however small each one.
    std::string manyFields;
    for (int i = 0; i < 1021; ++i)
        manyFields += "X-" + std::to_string(i) + ": a\r\n";
    EXPECT_EQ(statusOf(get("/state", tokenHeader() + manyFields)), 431);
    const std::string bigBody(2048, 'x');
    EXPECT_EQ(statusOf(teleport(bigBody, "X-Velmap-Token: " + token() + "\r\n")), 413);

    // A refused request ends its connection, even when the client asks to keep it.
    for (const std::string &bytes :
         {"GET /state HTTP/1.1\r\nHost: " + host() + "\r\n\r\n",
          "GET /state HTTP/1.1\r\nHost: evil.example\r\n" + tokenHeader() + "\r\n",
          std::string("garbage\r\n\r\n"),
          "GET /state HTTP/1.1\r\nHost: " + host() + "\r\nX: " + bigHeader + "\r\n\r\n"}) {
        TestClient client(port());
        ASSERT_TRUE(client.send(bytes));
        EXPECT_NE(statusOf(client.readResponse()), 0);
        EXPECT_TRUE(client.closedWithin(3s));
    }

    // Half a first request is given up after the request time, counted from the connection.
    TestClient half(port());
    const auto begin = std::chrono::steady_clock::now();
    ASSERT_TRUE(half.send("GET /state HTTP/1.1\r\nHost: "));
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(half.send("127.0.0.1\r\n"));
    EXPECT_TRUE(half.closedWithin(10s));
    const auto took = std::chrono::steady_clock::now() - begin;
    EXPECT_GE(took, 2500ms);
    EXPECT_LT(took, 6s);
    // Without the token a connection is closed after its answer, the page's own files too,
    // however the client asks to keep it.
    for (const char *target : {"/", "/app.js", "/nothing", "/live"}) {
        SCOPED_TRACE(target);
        TestClient tokenless(port());
        ASSERT_TRUE(tokenless.send(std::string("GET ") + target + " HTTP/1.1\r\nHost: " + host() +
                                   "\r\nConnection: keep-alive\r\n\r\n"));
        EXPECT_NE(statusOf(tokenless.readResponse()), 0);
        EXPECT_TRUE(tokenless.closedWithin(3s));
    }
    // An idle keep-alive connection that showed the token is closed after the idle time; it
    // may ask for the page's files meanwhile.
    TestClient kept(port());
    ASSERT_TRUE(
        kept.send("GET /state HTTP/1.1\r\nHost: " + host() + "\r\n" + tokenHeader() + "\r\n"));
    EXPECT_EQ(statusOf(kept.readResponse()), 200);
    ASSERT_TRUE(kept.send("GET / HTTP/1.1\r\nHost: " + host() + "\r\n\r\n"));
    EXPECT_EQ(statusOf(kept.readResponse()), 200);
    const auto idleBegin = std::chrono::steady_clock::now();
    EXPECT_TRUE(kept.closedWithin(20s));
    EXPECT_GE(std::chrono::steady_clock::now() - idleBegin, 9s);
    EXPECT_TRUE(m_serve->running());
}

// The owner polls the state on a new connection every 100 ms while another client of the same
// address attacks; every one of a hundred polls is answered.
TEST_F(ServeTest, attacksWithoutTheTokenDoNotLockTheOwnerOut)
{
    start();
    const std::string page = "GET / HTTP/1.1\r\nHost: " + host() + "\r\n\r\n";
    struct Attack
    {
        const char *name;
        int sockets;
        // What a new socket sends, and what each socket sends again each second.
        std::string opening;
        std::string everySecond;
        // New sockets per second beyond those that replace the closed ones.
        int extraPerSecond;
    };
    const Attack attacks[] = {
        // Keep-alive connections that ask for the page again and again, never idle for long.
        {"keep-alive page requests", 16, page, page, 0},
        // Slow headers: a field a second, never the end (slowhttptest -H, bounded).
        {"slow headers", 64, "GET / HTTP/1.1\r\nHost: " + host() + "\r\n", "X-a: b\r\n", 0},
        // Silent sockets, replaced as soon as they close and two more each second.
        {"idle sockets, reconnecting", 16, "", "", 2},
        // The page asked for on new connections, each closed after its answer and replaced.
        {"page requests on new connections", 16, page, "", 0},
    };
    for (const Attack &attack : attacks) {
        SCOPED_TRACE(attack.name);
        std::atomic<bool> stop = false;
        std::thread attacker([&] {
            std::vector<std::unique_ptr<TestClient>> sockets;
            auto open = [&] {
                auto client = std::make_unique<TestClient>(port());
                client->send(attack.opening);
                sockets.push_back(std::move(client));
            };
            auto lastSecond = std::chrono::steady_clock::now();
            int target = attack.sockets;
            while (!stop) {
                std::erase_if(sockets, [](const auto &c) { return c->closedNow(); });
                // At most 50 new sockets a second, as slowhttptest's default rate.
                if (static_cast<int>(sockets.size()) < target)
                    open();
                if (std::chrono::steady_clock::now() - lastSecond >= 1s) {
                    lastSecond = std::chrono::steady_clock::now();
                    target += attack.extraPerSecond;
                    if (!attack.everySecond.empty())
                        for (auto &c : sockets)
                            c->send(attack.everySecond);
                }
                std::this_thread::sleep_for(20ms);
            }
        });
        std::this_thread::sleep_for(500ms);
        int polls = 0;
        int answered = 0;
        while (polls < 100) {
            ++polls;
            const std::string answer = get("/state", tokenHeader());
            answered += statusOf(answer) == 200;
            if (statusOf(answer) != 200)
                std::printf("poll %d: %s\n", polls, answer.substr(0, 60).c_str());
            std::this_thread::sleep_for(100ms);
        }
        stop = true;
        attacker.join();
        std::printf("owner polls answered during %s: %d of %d\n", attack.name, answered, polls);
        EXPECT_EQ(answered, polls);
    }
    EXPECT_TRUE(m_serve->running());
}

// Phones on a Wi-Fi wait some milliseconds between their connect and their request. Flooders
// on other addresses must not take the owner's place meanwhile.
TEST_F(ServeTest, floodsFromOtherDevicesDoNotTakeTheOwnersPlace)
{
    start();
    for (const auto delay : {20ms, 50ms}) {
        SCOPED_TRACE(delay.count());
        Flood flood(port(), {"127.0.0.2", "127.0.0.3"});
        std::this_thread::sleep_for(500ms);
        const int answered =
            ownerAnswered(port(), token(), "127.0.0.1", delay, OwnerAsks::State, 100);
        std::printf("owner waiting %d ms: %d of 100 answered, %ld flood connections\n",
                    static_cast<int>(delay.count()), answered, flood.opened());
        EXPECT_EQ(answered, 100);
    }
    EXPECT_TRUE(m_serve->running());
}

TEST_F(ServeTest, outOfDescriptorsItWaitsWithoutSpinningAndServesAgain)
{
#ifdef _WIN32
    GTEST_SKIP() << "a Windows process has no descriptor limit to lower from outside";
#elif defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers test memory through a pipe of their own; out of descriptors "
                    "they find none and report a type fault that is not there";
#else
    start();
    const rlimit few{20, 20};
    ASSERT_EQ(::prlimit(m_serve->pid(), RLIMIT_NOFILE, &few, nullptr), 0);
    std::vector<std::unique_ptr<TestClient>> idle;
    for (int i = 0; i < 14; ++i)
        idle.push_back(std::make_unique<TestClient>(port()));
    auto cpuSeconds = [&] {
        std::ifstream in("/proc/" + std::to_string(m_serve->pid()) + "/stat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string field;
        long ticks = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14 || i == 15)
                ticks += std::stol(field);
        }
        return static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    };
    const double before = cpuSeconds();
    std::this_thread::sleep_for(2s);
    const double used = cpuSeconds() - before;
    // A figure, not a limit: a loop that retried at once would take most of the 2 s.
    std::printf("server CPU while out of descriptors: %.2f s of 2 s\n", used);
    idle.clear();
    EXPECT_TRUE(eventually([&] { return statusOf(get("/state", tokenHeader())) == 200; }, 10s));
#endif
}

TEST_F(ServeTest, endsCleanlyWithConnectionsStillOpen)
{
    if (!canInterrupt())
        GTEST_SKIP() << "no console to send Ctrl+Break from; console_test.py types Ctrl+C instead";
    start();
    TestClient half(port());
    ASSERT_TRUE(half.send("GET /state HTTP/1.1\r\nHost: "));
    TestClient kept(port());
    ASSERT_TRUE(
        kept.send("GET /state HTTP/1.1\r\nHost: " + host() + "\r\n" + tokenHeader() + "\r\n"));
    EXPECT_EQ(statusOf(kept.readResponse()), 200);
    LiveClient waiting(port(), {std::nullopt, {}});
    LiveClient live(port(), token());
    ASSERT_TRUE(live.next());
    // Under the sanitizers a session that reached the gone server would fail the exit.
    EXPECT_EQ(m_serve->interrupt(), 0);
}

TEST_F(ServeTest, aLiveClientThatReadsTooSlowlyIsDropped)
{
    // The demo's player drives on, so every tick has a new state for the client.
    start({"--scenario", "demo"});
    TestClient slow(port(), 4096);
    // The token follows the upgrade request at once, in the same packet.
    ASSERT_TRUE(slow.send(upgradeRequest(host()) + clientText(token())));
    LiveClient reader(port(), token());
    ASSERT_TRUE(reader.open());
    // The slow client asks for the whole state again and again and reads nothing, while the
    // reader keeps up. The changes alone are small and would take a long time to fill the
    // socket's buffers.
    std::this_thread::sleep_for(200ms);
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(slow.send(clientText(R"({"want":"full"})")));
    const auto begin = std::chrono::steady_clock::now();
    int read = 0;
    while (std::chrono::steady_clock::now() - begin < 12s && reader.next())
        ++read;
    EXPECT_GE(read, 10);
    EXPECT_TRUE(slow.closedWithin(20s));
    EXPECT_TRUE(reader.next()) << reader.error().message();
}

TEST_F(ServeTest, badInputIsAnsweredAndClosedAndTheServerServesOn)
{
    start();
    const std::string h = "Host: " + host() + "\r\n" + tokenHeader();
    struct Case
    {
        std::string bytes;
        int status; // 0: no answer expected
        bool hangUp;
    };
    const std::vector<Case> cases = {
        {"garbage\r\n\r\n", 400, false},
        {std::string("\x00\x01\x02\xff\xfe\r\n\r\n", 9), 400, false},
        {"GET /state HTTP/1.1\r\n" + h, 0, true},
        {"GET /state HTTP/1.x\r\n" + h + "\r\n", 400, false},
        {"POST /teleport HTTP/1.1\r\n" + h + "Content-Length: abc\r\n\r\n", 400, false},
        {"GET /state HTTP/1.1\r\n" + h + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", 400, false},
        {"BREW /state HTTP/1.1\r\n" + h + "Connection: close\r\n\r\n", 405, false},
        {"DELETE /state HTTP/1.1\r\n" + h + "Connection: close\r\n\r\n", 405, false},
        {"GET  HTTP/1.1\r\n\r\n", 400, false},
        {"GET / HTTP/1.1\r\nNoColonHere\r\n\r\n", 400, false},
        {"GET /live HTTP/1.1\r\n" + h + "Origin: http://" + host() + "\r\n" +
             "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n\r\n",
         400, false},
    };
    for (int i = 0; i < 1000; ++i) {
        const Case &c = cases[static_cast<std::size_t>(i) % cases.size()];
        TestClient client(port());
        ASSERT_TRUE(client.connected()) << i;
        client.send(c.bytes);
        if (c.hangUp)
            continue;
        const std::string response = client.readResponse(5s);
        if (c.status) {
            ASSERT_EQ(statusOf(response), c.status) << i << ": " << response.substr(0, 100);
        }
    }

    // A WebSocket client that floods frames at a feed that only goes one way.
    LiveClient flood(port(), token());
    ASSERT_TRUE(flood.open());
    beast::error_code ec;
    for (int i = 0; i < 1000 && !ec; ++i)
        flood.ws().write(net::buffer(std::string(100, 'x')), ec);
    while (flood.next()) {
    }
    EXPECT_EQ(flood.error(), websocket::error::closed) << flood.error().message();

    EXPECT_TRUE(m_serve->running());
    EXPECT_TRUE(eventually([&] { return statusOf(get("/state", tokenHeader())) == 200; }));
}

// The straight line in three dimensions, as the route and the cue measure.
double distance3d(const json &a, const json &b)
{
    const double dx = a["x"].get<double>() - b["x"].get<double>();
    const double dy = a["y"].get<double>() - b["y"].get<double>();
    const double dz = a["z"].get<double>() - b["z"].get<double>();
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

TEST_F(ServeTest, liveOptionsAreCheckedBeforeTheUpgrade)
{
    start();
    struct Case
    {
        const char *query;
        int status;
        const char *says; // the refusal's reason
    };
    const Case cases[] = {
        {"kinds=tag,oyster&route=1&cue=1", 101, ""},
        {"kinds=tag%2Coyster&route=1", 101, ""}, // as URLSearchParams writes it
        {"kinds=&route=1", 101, ""},             // every layer hidden
        {"kinds=jump,jump", 101, ""},
        {"cue=0&later=1&&", 101, ""}, // names of later forms are left alone
        {"kinds=tag,car", 400, "unknown kind: car"},
        {"kinds=CJ&route=1", 400, "unknown kind: CJ"},
        // An empty name is refused wherever it stands; an empty list is not.
        {"kinds=tag,", 400, "empty kind name"},
        {"kinds=,tag", 400, "empty kind name"},
        {"kinds=tag,,oyster", 400, "empty kind name"},
        {"kinds=,", 400, "empty kind name"},
        // Told back as printable ASCII alone: no line break, NUL or byte above it.
        {"kinds=a%0D%0AX-Evil:%201%00%C3%A9", 400, "unknown kind: a??X-Evil: 1?\?\?"},
        {"kinds=tag&kinds=oyster", 400, "kinds given twice"},
        {"route=yes", 400, "route takes 0 or 1"},
        {"cue=", 400, "cue takes 0 or 1"},
        {"kinds=%zz", 400, "bad escape in the query"},
        {"kinds=%2", 400, "bad escape in the query"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.query);
        std::string upgrade = upgradeRequest(host());
        upgrade.replace(0, std::string("GET /live").size(), std::string("GET /live?") + c.query);
        TestClient client(port());
        ASSERT_TRUE(client.send(upgrade + clientText(token())));
        const std::string response = client.readResponse();
        EXPECT_EQ(statusOf(response), c.status) << response.substr(0, 200);
        if (c.status != 101) {
            EXPECT_EQ(bodyOf(response), std::string(c.says) + "\n");
            EXPECT_TRUE(client.closedWithin(5s));
        }
    }
    // A long kind is told back in short.
    const std::string longKind(2000, 'k');
    std::string upgrade = upgradeRequest(host());
    upgrade.replace(0, std::string("GET /live").size(), "GET /live?kinds=" + longKind);
    EXPECT_EQ(bodyOf(request(upgrade)), "unknown kind: " + longKind.substr(0, 20) + "\n");
    EXPECT_TRUE(m_serve->running());
}

// A member of an object, null when the object or the member is not there.
json member(const json &object, const char *name)
{
    return object.is_object() && object.contains(name) ? object[name] : json();
}

// A client of its own fields: every message it gets follows the one before by one seq.
class OwnClient
{
public:
    OwnClient(unsigned short port, const std::string &token, const std::string &query)
        : m_live(port, LiveClient::Opening{token, {}, "/live?" + query})
    {
    }
    bool open() const { return m_live.open(); }
    // The next message applied; false when none came in time.
    bool next(std::chrono::milliseconds limit = 10s)
    {
        std::optional<json> message = m_live.next(limit);
        if (!message)
            return false;
        m_last = *message;
        if (message->value("full", false)) {
            m_beforeWhole = m_state;
            m_state = *message;
        } else {
            EXPECT_EQ((*message)["seq"], m_state["seq"].get<std::uint64_t>() + 1);
            applyChange(m_state, *message);
        }
        return true;
    }
    // Applies messages until the condition holds of the state.
    bool until(const std::function<bool(const json &)> &condition,
               std::chrono::milliseconds limit = 10s)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (m_state.is_null() || !condition(m_state)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left <= 0ms || !next(left))
                return false;
        }
        return true;
    }
    const json &state() const { return m_state; }
    const json &last() const { return m_last; }
    // The state as the changes left it when the last whole state came.
    const json &beforeWhole() const { return m_beforeWhole; }
    LiveClient &live() { return m_live; }

private:
    LiveClient m_live;
    json m_state;
    json m_last;
    json m_beforeWhole;
};

TEST_F(ServeTest, routeAndCueComeOnlyWhenAskedAndOnlyWhenTheyChanged)
{
    start();
    LiveClient plain(port(), token());
    OwnClient route(port(), token(), "kinds=tag,horseshoe&route=1");
    OwnClient cue(port(), token(), "kinds=snapshot&cue=1");
    OwnClient both(port(), token(), "kinds=tag,horseshoe&route=1&cue=1");
    ASSERT_TRUE(plain.open() && route.open() && cue.open() && both.open());
    const json s = state();
    std::optional<json> whole = plain.next();
    ASSERT_TRUE(whole);
    EXPECT_EQ(*whole, s);
    for (const char *field : {"route", "next", "cue"})
        EXPECT_FALSE(whole->contains(field)) << field;

    // The route: every tag and horseshoe left, once each, from CJ; next names its first stop
    // with the desktop's words.
    std::set<std::pair<std::string, int>> hunted;
    for (const json &item : s["items"]) {
        if (item["kind"] == "tag" || item["kind"] == "horseshoe")
            hunted.emplace(item["kind"], item["number"]);
    }
    ASSERT_GE(hunted.size(), 3u);
    ASSERT_TRUE(route.next());
    EXPECT_TRUE(route.state()["full"]);
    ASSERT_TRUE(route.until([&](const json &st) { return st["route"].size() == hunted.size(); }))
        << route.state()["route"];
    EXPECT_FALSE(route.state().contains("cue"));
    std::set<std::pair<std::string, int>> stops;
    for (const json &stop : route.state()["route"])
        stops.emplace(stop[0], stop[1]);
    EXPECT_EQ(stops, hunted);
    const json next = route.state()["next"];
    EXPECT_EQ(next["kind"], route.state()["route"][0][0]);
    EXPECT_EQ(next["number"], route.state()["route"][0][1]);
    const json *first = findItem(s, next["kind"], next["number"]);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(next["title"], (*first)["title"]);
    EXPECT_NEAR(next["distance"].get<double>(), distance3d(s["player"], *first), 0.02);
    EXPECT_TRUE(next["text"].get<std::string>().starts_with(
        "route: " + std::to_string(hunted.size()) + " to find, "))
        << next["text"];
    EXPECT_TRUE(next["text"].get<std::string>().find(
                    "; next " + (*first)["title"].get<std::string>() + ", ") != std::string::npos)
        << next["text"];

    // The cue alone: the nearest snapshot, measured in three dimensions.
    ASSERT_TRUE(cue.next());
    EXPECT_FALSE(cue.state().contains("route"));
    EXPECT_FALSE(cue.state().contains("next"));
    const json *nearest = nullptr;
    for (const json &item : s["items"]) {
        if (item["kind"] == "snapshot" &&
            (!nearest || distance3d(s["player"], item) < distance3d(s["player"], *nearest)))
            nearest = &item;
    }
    ASSERT_NE(nearest, nullptr);
    EXPECT_EQ(cue.state()["cue"]["kind"], "snapshot");
    EXPECT_EQ(cue.state()["cue"]["number"], (*nearest)["number"]);
    EXPECT_NEAR(cue.state()["cue"]["distance"].get<double>(), distance3d(s["player"], *nearest),
                0.02);

    // With the route on the cue follows its next stop, nearest or not.
    ASSERT_TRUE(both.until([&](const json &st) { return st["route"].size() == hunted.size(); }));
    auto cueOnNext = [](const json &st) {
        const json c = member(st, "cue");
        const json n = member(st, "next");
        return c.is_object() && member(n, "kind") == c["kind"] &&
               member(n, "number") == c["number"];
    };
    ASSERT_TRUE(both.until(cueOnNext)) << both.state()["cue"] << both.state()["next"];

    // CJ on a stop of the route: the move brings the player and the cue's new distance; the
    // route's change travels alone, as a change, while the whole state stays as it was.
    const json stop = both.state()["next"];
    const json *target = findItem(s, stop["kind"], stop["number"]);
    ASSERT_NE(target, nullptr);
    ASSERT_EQ(m_standin->command("move " + std::to_string((*target)["x"].get<double>()) + " " +
                                 std::to_string((*target)["y"].get<double>() + 3.0) + " " +
                                 std::to_string((*target)["z"].get<double>())),
              "ok");
    ASSERT_TRUE(both.until([&](const json &st) {
        const json c = member(st, "cue");
        return c.is_object() && c["distance"].get<double>() < 3.5;
    })) << both.state()["cue"];
    EXPECT_NEAR(both.state()["cue"]["distance"].get<double>(), 3.0, 0.02);
    ASSERT_TRUE(cue.until([&](const json &st) {
        const json y = member(member(st, "player"), "y");
        return y.is_number() &&
               std::abs(y.get<double>() - ((*target)["y"].get<double>() + 3.0)) < 0.02;
    }));
    EXPECT_TRUE(cue.last().contains("cue")) << cue.last();
    EXPECT_FALSE(cue.last().value("full", false));

    ASSERT_EQ(m_standin->command("collect " + stop["kind"].get<std::string>() + " " +
                                 std::to_string(stop["number"].get<int>())),
              "ok");
    ASSERT_TRUE(
        route.until([&](const json &st) { return st["route"].size() == hunted.size() - 1; }));
    for (const json &left : route.state()["route"])
        EXPECT_FALSE(left == json::array({stop["kind"], stop["number"]})) << left;
    EXPECT_TRUE(route.state()["next"]["text"].get<std::string>().starts_with(
        "route: " + std::to_string(hunted.size() - 1) + " to find, "));
    ASSERT_TRUE(both.until([&](const json &st) {
        return st["route"].size() == hunted.size() - 1 && cueOnNext(st);
    })) << both.state()["cue"]
        << both.state()["next"];

    // Asked again, the whole state holds the own fields as the changes left them, at the seq
    // the client is at.
    ASSERT_TRUE(route.live().say(R"({"want":"full"})"));
    ASSERT_TRUE(route.until([&](const json &) { return route.last().value("full", false); }));
    EXPECT_EQ(route.last()["seq"], route.beforeWhole()["seq"]);
    EXPECT_EQ(sortedItems(route.last()), sortedItems(route.beforeWhole()));

    // Nothing changes: nothing is sent, to the own clients neither. (A read that times out ends
    // a client.)
    for (OwnClient *c : {&route, &cue}) {
        while (c->next(1500ms)) {
        }
        EXPECT_EQ(c->live().error(), net::error::timed_out);
    }

    // The game goes away: no route and no cue. Seen by a client that has read all along: the
    // one above went unread while the others fell silent, which on a loaded machine may last
    // longer than the server keeps a client that does not answer.
    OwnClient last(port(), token(), "kinds=tag,horseshoe&route=1&cue=1");
    ASSERT_TRUE(last.open());
    ASSERT_TRUE(last.until([&](const json &st) {
        return st["route"].size() == hunted.size() - 1 && cueOnNext(st);
    })) << last.state()["route"];
    m_standin->kill();
    ASSERT_TRUE(last.until([](const json &st) { return st["status"] == "not running"; }))
        << last.state()["status"] << " " << last.live().error().message();
    ASSERT_TRUE(last.until([](const json &st) {
        return st["route"].empty() && st["next"].is_null() && st["cue"].is_null();
    })) << last.state()["route"]
        << last.state()["next"] << last.state()["cue"];
    EXPECT_TRUE(m_serve->running());
}

// The game's situation, as the stand-in sets it at the game's addresses: each part comes in the
// whole state and as a change of its member alone, and a client that applies the changes holds
// the whole state.
TEST_F(ServeTest, theGamesSituationComesInTheStateAndAsChanges)
{
    start();
    const json s = state();
    EXPECT_EQ(s["player"]["heading"], 0.0);
    EXPECT_EQ(s["player"]["view"], 0.0);
    EXPECT_EQ(s["player"]["inside"], false);
    EXPECT_EQ(s["game"], json({{"area", 0},
                               {"paused", false},
                               {"cutscene", false},
                               {"cities", 2},
                               {"progress", 0.0}}));
    for (const json &item : s["items"])
        EXPECT_FALSE(item.contains("locked")) << item;

    LiveClient live(port(), token());
    ASSERT_TRUE(live.open());
    std::optional<json> mine = live.next();
    ASSERT_TRUE(mine);
    struct Case
    {
        const char *command;
        std::set<std::string> members; // besides v and seq
        std::vector<std::pair<const char *, json>> expected;
    };
    const Case cases[] = {
        {"view 90", {"player"}, {{"/player/view", 90.0}}},
        {"view 0 -1 0", {"player"}, {{"/player/view", 180.0}}},
        // Straight down names no bearing.
        {"view 0 0 -1", {"player"}, {{"/player/view", nullptr}}},
        // To the whole degree, within [0, 360).
        {"view 359.7", {"player"}, {{"/player/view", 0.0}}},
        {"view 244.4", {"player"}, {{"/player/view", 244.0}}},
        {"heading 225", {"player"}, {{"/player/heading", 225.0}}},
        {"area 3", {"player", "game"}, {{"/player/inside", true}, {"/game/area", 3}}},
        {"area 0", {"player", "game"}, {{"/player/inside", false}, {"/game/area", 0}}},
        {"pause user", {"game"}, {{"/game/paused", true}}},
        {"pause off", {"game"}, {{"/game/paused", false}}},
        {"pause code", {"game"}, {{"/game/paused", true}}},
        {"pause off", {"game"}, {{"/game/paused", false}}},
        {"menu on", {"game"}, {{"/game/paused", true}}},
        {"menu off", {"game"}, {{"/game/paused", false}}},
        {"scene on", {"game"}, {{"/game/cutscene", true}}},
        {"scene off", {"game"}, {{"/game/cutscene", false}}},
        // The raw stat; the game shows it as a share of 187, at most 100 %.
        {"progress 93.5", {"game"}, {{"/game/progress", 50.0}}},
        {"progress 12.34", {"game"}, {{"/game/progress", 6.6}}},
        {"progress 200", {"game"}, {{"/game/progress", 100.0}}},
        // Items in cities not open yet come again, locked.
        {"cities 0", {"game", "items"}, {{"/game/cities", 0}}},
        {"cities 2", {"game", "items"}, {{"/game/cities", 2}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        ASSERT_EQ(m_standin->command(c.command), "ok");
        std::optional<json> change = live.next(5s);
        ASSERT_TRUE(change) << live.error().message();
        EXPECT_EQ((*change)["seq"], (*mine)["seq"].get<std::uint64_t>() + 1);
        std::set<std::string> members;
        for (const auto &[name, value] : change->items())
            if (name != "v" && name != "seq")
                members.insert(name);
        EXPECT_EQ(members, c.members) << *change;
        applyChange(*mine, *change);
        for (const auto &[pointer, value] : c.expected)
            EXPECT_EQ((*mine)[json::json_pointer(pointer)], value) << pointer;
        EXPECT_EQ(sortedItems(*mine), sortedItems(state()));
    }
}

// Indoors, paused or in a cutscene the trail takes no point, and inside or in a scene CJ stays
// where he was, however the game moves him meanwhile.
TEST_F(ServeTest, theTrailWaitsWhileCJIsNotPlaying)
{
    start();
    struct Case
    {
        const char *on;
        const char *off;
        bool held;
    };
    const Case cases[] = {
        {"area 3", "area 0", true},
        {"pause user", "pause off", false},
        {"menu on", "menu off", false},
        {"scene on", "scene off", true},
    };
    double x = 1500.0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.on);
        const json before = state();
        ASSERT_EQ(m_standin->command(c.on), "ok");
        ASSERT_TRUE(eventually([&] { return state()["seq"] != before["seq"]; }));
        // Far enough for a trail point several times over, in a few steps.
        for (int step = 1; step <= 4; ++step) {
            ASSERT_EQ(m_standin->command("move " + std::to_string(x + 100.0 * step) + " -1000 20"),
                      "ok");
            std::this_thread::sleep_for(300ms);
        }
        const json during = state();
        EXPECT_EQ(during["trail"], before["trail"]);
        if (c.held)
            EXPECT_EQ(during["player"]["x"], before["player"]["x"]);
        else
            EXPECT_EQ(during["player"]["x"], x + 400.0);
        ASSERT_EQ(m_standin->command(c.off), "ok");
        x += 400.0;
        // Playing again, the trail goes on from where he is.
        ASSERT_EQ(m_standin->command("move " + std::to_string(x + 100.0) + " -1000 20"), "ok");
        x += 100.0;
        ASSERT_TRUE(eventually([&] {
            return state()["trail"][0] == json::array({x, -1000.0});
        })) << state()["trail"];
    }
}

// The page and the desktop keep one trail by one rule: after an interior and a cutscene that
// moved CJ, the page's trail has the desktop's points and breaks where the desktop's line does.
TEST_F(ServeTest, thePageAndTheDesktopHoldOneTrailWithTheSameBreaks)
{
    start();
    // The desktop's session, as velmap makes it, across the process boundary too.
    session::GameSession desktop;
    const auto newest = [&](double x, double y) {
        return eventually([&] { return state()["trail"][0] == json::array({x, y}); });
    };
    ASSERT_TRUE(newest(1500.0, -1000.0));
    desktop.refresh();
    const auto step = [&](const std::string &command, const std::function<bool()> &seen) {
        ASSERT_EQ(m_standin->command(command), "ok");
        ASSERT_TRUE(seen()) << command << ": " << state()["trail"];
        desktop.refresh();
    };
    const auto game = [&](const char *field, const json &value) {
        return [this, field, value] {
            return eventually([&] { return state()["game"][field] == value; });
        };
    };
    step("move 1600 -1000 20", [&] { return newest(1600.0, -1000.0); });
    step("area 3", game("area", 3));
    step("move 2500 0 20", [] { return true; });
    step("area 0", [&] { return newest(2500.0, 0.0); });
    step("move 2600 0 20", [&] { return newest(2600.0, 0.0); });
    step("scene on", game("cutscene", true));
    step("move -500 500 20", [] { return true; });
    step("scene off", [&] { return newest(-500.0, 500.0); });
    step("move -400 500 20", [&] { return newest(-400.0, 500.0); });

    const json page = state();
    const session::Trail &trail = *desktop.snapshot()->trail;
    json points = json::array();
    json breaks = json::array();
    if (trail.breakPending())
        breaks.push_back(0);
    for (std::size_t i = 0; i < trail.size(); ++i) {
        points.push_back(json::array({trail.points()[i].x, trail.points()[i].y}));
        if (i + 1 < trail.size() && !trail.joinsOlder(i))
            breaks.push_back(i + 1);
    }
    EXPECT_EQ(page["trail"], points);
    EXPECT_EQ(page["trailBreaks"], breaks);
    // Newest first: the line breaks before 2600 (the scene moved him) and before 1600 (he came
    // out elsewhere).
    EXPECT_EQ(page["trailBreaks"], json::array({2, 4}));
}

// A collectible the game forbids while its city is closed carries "locked": true, as the link
// of the test's own reads it across the process boundary; the stat rising frees it.
TEST_F(ServeTest, itemsInCitiesNotOpenYetAreLocked)
{
    start();
    std::map<int, std::size_t> lockedAt;
    for (const int cities : {0, 1, 2}) {
        SCOPED_TRACE(cities);
        ASSERT_EQ(m_standin->command("cities " + std::to_string(cities)), "ok");
        json s;
        ASSERT_TRUE(eventually([&] {
            s = state();
            return s["game"]["cities"] == cities;
        }));
        gamelink::GameLink link;
        ASSERT_TRUE(link.refresh());
        std::set<std::pair<std::string, int>> expected;
        for (const gamelink::MapItem &item : link.items())
            if (item.locked)
                expected.emplace(gamelink::TextTable::kindName(item.kind), item.number);
        std::set<std::pair<std::string, int>> got;
        for (const json &item : s["items"]) {
            if (item.contains("locked")) {
                EXPECT_EQ(item["locked"], true);
                got.emplace(item["kind"], item["number"]);
            }
        }
        EXPECT_EQ(got, expected);
        lockedAt[cities] = got.size();
    }
    // San Fierro opens first, then Las Venturas.
    EXPECT_GT(lockedAt[0], lockedAt[1]);
    EXPECT_GT(lockedAt[1], 0u);
    EXPECT_EQ(lockedAt[2], 0u);
}

// The desktop's refusals: while CJ is inside, the game paused (or its menu open) or a cutscene
// runs, POST /teleport answers 409 with the reason and writes nothing.
TEST_F(ServeTest, teleportIsRefusedWhileTheGameForbidsIt)
{
    start({}, {"--allow-teleport"});
    const std::string header = "X-Velmap-Token: " + token() + "\r\n";
    const std::string body = R"({"kind":"snapshot","number":2})";
    struct Case
    {
        const char *on;
        const char *off;
        const char *status;
        const char *reason;
    };
    const Case cases[] = {
        {"area 3", "area 0", "player inside", "no teleport while CJ is inside"},
        {"pause user", "pause off", "game paused", "no teleport while the game is paused"},
        {"pause code", "pause off", "game paused", "no teleport while the game is paused"},
        {"menu on", "menu off", "game paused", "no teleport while the game is paused"},
        {"scene on", "scene off", "cutscene running", "no teleport while a cutscene runs"},
    };
    const std::array<float, 3> before = m_standin->player();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.on);
        ASSERT_EQ(m_standin->command(c.on), "ok");
        const std::string refused = teleport(body, header);
        ASSERT_EQ(statusOf(refused), 409) << refused;
        const json reason = json::parse(bodyOf(refused), nullptr, false);
        EXPECT_EQ(reason["status"], c.status);
        EXPECT_EQ(reason["reason"], c.reason);
        EXPECT_EQ(reason["text"], std::string("snapshot #2 at (500/-1500/5); ") + c.reason);
        EXPECT_EQ(m_standin->player(), before);
        ASSERT_EQ(m_standin->command(c.off), "ok");
    }
    const std::string done = teleport(body, header);
    ASSERT_EQ(statusOf(done), 200) << done;
    EXPECT_FLOAT_EQ(m_standin->player()[0], 500.0f);
}

// The demo drives and collects: its orders change by collects, rejoins and improvements. Pages
// of one kind set share one plan, told to each in the same turns, whether they take the new
// orders as edits or whole; a page that comes again gets the plan with the whole state.
TEST_F(ServeTest, pagesOfOneKindSetShareTheirRouteAndTakeItsNewOrdersAsEdits)
{
    start({"--scenario", "demo"});
    struct Page
    {
        const char *query;
        std::unique_ptr<OwnClient> client;
        std::vector<json> routes; // each order it held, in turn
        int edits = 0;
        int wholeLists = 0;
        int nexts = 0;
        int moves = 0;
        int cues = 0;
    };
    Page pages[] = {
        {"kinds=tag,oyster&route=1&edits=1", nullptr, {}, 0, 0, 0, 0, 0},
        {"kinds=oyster,tag&route=1&cue=1&edits=1", nullptr, {}, 0, 0, 0, 0, 0},
        {"kinds=tag,oyster&route=1&cue=1", nullptr, {}, 0, 0, 0, 0, 0},
    };
    for (Page &page : pages) {
        page.client = std::make_unique<OwnClient>(port(), token(), page.query);
        ASSERT_TRUE(page.client->open()) << page.query;
    }
    std::vector<std::thread> readers;
    for (Page &page : pages) {
        readers.emplace_back([&page] {
            const auto end = std::chrono::steady_clock::now() + 15s;
            while (std::chrono::steady_clock::now() < end && page.client->next(2s)) {
                const json &last = page.client->last();
                page.edits += last.contains("routeEdit");
                page.wholeLists += last.contains("route") && !last.value("full", false);
                page.nexts += last.contains("next");
                page.moves += last.contains("player");
                page.cues += last.contains("cue");
                const json &route = page.client->state()["route"];
                if (!route.empty() && (page.routes.empty() || page.routes.back() != route))
                    page.routes.push_back(route);
            }
        });
    }
    for (std::thread &reader : readers)
        reader.join();
    for (const Page &page : pages) {
        SCOPED_TRACE(page.query);
        std::printf("%s: %zu orders, %d as edits, %d whole; %d moves, next %d times, cue %d "
                    "times\n",
                    page.query, page.routes.size(), page.edits, page.wholeLists, page.moves,
                    page.nexts, page.cues);
        ASSERT_GE(page.routes.size(), 5u);
    }
    EXPECT_GE(pages[0].edits, 3);
    EXPECT_EQ(pages[2].edits, 0);
    // In the page's form the next stop's words come about once a second between its stops, and
    // the cue only with a new target: CJ drives meanwhile, and the other form tells both at
    // every move.
    for (const Page *page : {&pages[0], &pages[1]}) {
        EXPECT_LE(page->nexts, 15 + 2 * int(page->routes.size()) + 2) << page->query;
        EXPECT_GT(page->moves, 3 * page->nexts) << page->query;
    }
    EXPECT_LE(pages[1].cues, 2 * int(pages[1].routes.size()) + 2);
    EXPECT_GT(pages[2].nexts, pages[2].moves / 2);
    EXPECT_GT(pages[2].cues, pages[2].moves / 2);
    // Each page's orders from where it joined on are those of the first, in the same turns.
    const std::vector<json> &first = pages[0].routes;
    for (const Page &page : pages) {
        SCOPED_TRACE(page.query);
        const auto joined = std::find(first.begin(), first.end(), page.routes.front());
        ASSERT_NE(joined, first.end());
        const std::size_t from = std::size_t(joined - first.begin());
        const std::size_t common = std::min(first.size() - from, page.routes.size());
        EXPECT_GE(common + 2, page.routes.size());
        for (std::size_t i = 0; i < common; ++i)
            ASSERT_EQ(page.routes[i], first[from + i]) << "order " << i;
    }

    // Every page gone, one of the same kinds again finds the plan there, in its first message.
    for (Page &page : pages)
        page.client.reset();
    std::this_thread::sleep_for(1s);
    OwnClient again(port(), token(), "kinds=tag,oyster&route=1&edits=1");
    ASSERT_TRUE(again.next());
    EXPECT_TRUE(again.state().value("full", false));
    EXPECT_GE(again.state()["route"].size(), first.back().size() / 2) << again.state()["route"];
    EXPECT_TRUE(m_serve->running());
}

// The game's window is sought through the X server, which a client may hold or which may stop.
// The network thread serves the last state meanwhile, and says that the display does not
// answer once it has been silent for 2 s.
TEST(ServeDisplayTest, everyAnswerComesAtOnceWhileTheXServerIsStopped)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no X server to stop";
#else
    PrivateXServer x;
    ASSERT_TRUE(x.start());
    const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    ::setenv("DISPLAY", x.display().c_str(), 1);
    StandinProcess game;
    ServeProcess serve(configHome(), {});
    ::setenv("DISPLAY", display.c_str(), 1);
    ASSERT_TRUE(game.ready());
    ASSERT_TRUE(serve.ready()) << serve.firstLine();
    const std::string host = "127.0.0.1:" + std::to_string(serve.port());
    auto state = [&] {
        TestClient client(serve.port());
        client.send("GET /state HTTP/1.1\r\nHost: " + host +
                    "\r\nX-Velmap-Token: " + serve.token() + "\r\nConnection: close\r\n\r\n");
        return json::parse(bodyOf(client.readResponse(5s)), nullptr, false);
    };
    ASSERT_TRUE(eventually([&] { return state().value("status", "") == "ok"; }));

    x.freeze();
    struct Thaw
    {
        PrivateXServer &x;
        ~Thaw() { x.thaw(); }
    } thaw{x};
    for (const auto after : {0ms, 2500ms}) {
        SCOPED_TRACE(after.count());
        std::this_thread::sleep_for(after);
        auto begin = std::chrono::steady_clock::now();
        const json stalled = state();
        const auto took = std::chrono::steady_clock::now() - begin;
        std::printf("/state %d ms after the X server stopped: %.1f ms\n",
                    static_cast<int>(after.count()),
                    std::chrono::duration<double, std::milli>(took).count());
        EXPECT_LT(took, 100ms);
        // The last state, CJ and the items as they were read.
        ASSERT_TRUE(stalled.is_object());
        EXPECT_TRUE(stalled["player"].is_object());
        EXPECT_FALSE(stalled["items"].empty());
        if (after > 0ms) {
            EXPECT_EQ(stalled["status"], "display not answering");
            EXPECT_EQ(stalled["statusText"], "the display is not answering");
        }
        begin = std::chrono::steady_clock::now();
        TestClient page(serve.port());
        page.send("GET / HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
        EXPECT_EQ(statusOf(page.readResponse(5s)), 200);
        LiveClient live(serve.port(), serve.token());
        const std::optional<json> whole = live.next(5s);
        EXPECT_LT(std::chrono::steady_clock::now() - begin, 200ms);
        ASSERT_TRUE(whole && whole->is_object());
        EXPECT_EQ((*whole)["statusText"], stalled["statusText"]);
    }
    x.thaw();
    EXPECT_TRUE(eventually([&] { return state().value("status", "") == "ok"; }, 10s));
#endif
}

TEST(ServeProgramTest, aTakenPortIsAClearErrorAndTheTokenIsKept)
{
    ServeProcess first(configHome(), {});
    ASSERT_TRUE(first.ready());
    // Same port: refused at once, with a reason on stderr and status 1.
    const ServeProcess::Result taken = ServeProcess::run(
        configHome(), {"--images", VELMAP_IMAGES_DIR, "--port", std::to_string(first.port())});
    EXPECT_NE(taken.output.find("velmap-serve: port " + std::to_string(first.port()) +
                                " is already in use"),
              std::string::npos)
        << taken.output;
    EXPECT_EQ(taken.output.find("open http"), std::string::npos) << taken.output;
    EXPECT_EQ(taken.status, 1);

    ServeProcess second(configHome(), {});
    ASSERT_TRUE(second.ready());
    EXPECT_EQ(second.token(), first.token());
    ServeProcess renewed(configHome(), {"--new-token"});
    ASSERT_TRUE(renewed.ready());
    EXPECT_NE(renewed.token(), first.token());
}

TEST(ServeProgramTest, aTokenFileThatHoldsNoTokenStopsTheStartUntilRenewed)
{
    // A folder of its own: the other cases share the token of the run.
    const std::filesystem::path home = std::filesystem::path(configHome()) / "garbled";
    const std::filesystem::path file = home / "velmap" / "token";
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "not a token\n";
    const ServeProcess::Result stopped =
        ServeProcess::run(home.string(), {"--images", VELMAP_IMAGES_DIR, "--port", "0"});
    EXPECT_EQ(stopped.status, 1);
    EXPECT_NE(stopped.output.find("holds no access token"), std::string::npos) << stopped.output;
    EXPECT_NE(stopped.output.find("--new-token"), std::string::npos) << stopped.output;
    EXPECT_EQ(stopped.output.find("open http"), std::string::npos) << stopped.output;
    std::string kept;
    std::getline(std::ifstream(file), kept);
    EXPECT_EQ(kept, "not a token");

    ServeProcess renewed(home.string(), {"--new-token"});
    ASSERT_TRUE(renewed.ready()) << renewed.firstLine();
    std::string stored;
    std::getline(std::ifstream(file), stored);
    EXPECT_EQ(stored, renewed.token());
}

TEST(ServeProgramTest, anInterruptEndsItCleanlyAndClosesItsClients)
{
    if (!canInterrupt())
        GTEST_SKIP() << "no console to send Ctrl+Break from; console_test.py types Ctrl+C instead";
    ServeProcess serve(configHome(), {});
    ASSERT_TRUE(serve.ready()) << serve.firstLine();
    LiveClient live(serve.port(), serve.token());
    ASSERT_TRUE(live.open());
    ASSERT_TRUE(live.next());
    EXPECT_EQ(serve.interrupt(), 0);
    EXPECT_FALSE(live.next(5s));
    EXPECT_NE(live.error(), net::error::timed_out) << live.error().message();
}

} // namespace

// A save served instead of the running game: its source and its unplaced tags in the state, the
// teleport refused for it, the file followed when the game saves again, a damaged one named.
TEST_F(ServeTest, aSaveIsServedWithItsSourceAndFollowedWhenTheGameSavesAgain)
{
    const std::filesystem::path folder = std::filesystem::path(configHome()) / "saves";
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "GTASAsf3.b";
    const auto write = [&](const std::vector<std::uint8_t> &bytes) {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    };
    TestSave save;
    save.pickups = {{8 * 500, 8 * -1500, 8 * 5, 1253, 3}, {8 * 100, 8 * 100, 0, 953, 3}};
    save.tagAlphas = {0, 0, 255};
    save.time = {2026, 12, 4, 17, 18, 4, 30, 0};
    write(save.bytes());
    m_serve = std::make_unique<ServeProcess>(
        configHome(), std::vector<std::string>{"--save", folder.string(), "--allow-teleport"});
    ASSERT_TRUE(m_serve->ready()) << m_serve->firstLine();

    json s = state();
    EXPECT_EQ(s["status"], "ok");
    EXPECT_EQ(s["source"],
              json({{"kind", "save"}, {"file", "GTASAsf3.b"}, {"saved", "2026-12-17T18:04:30"}}));
    EXPECT_EQ(s["statusText"], "from save GTASAsf3.b (saved 2026-12-17 18:04)");
    EXPECT_EQ(s["unplaced"], json({{"tag", 2}}));
    EXPECT_EQ(s["player"]["x"], 100);
    EXPECT_EQ(s["player"]["y"], -200);
    EXPECT_EQ(s["items"].size(), 2u);
    EXPECT_TRUE(s["trail"].empty());

    const std::string refused =
        teleport(R"({"kind":"snapshot","number":0})", "X-Velmap-Token: " + token() + "\r\n");
    ASSERT_EQ(statusOf(refused), 409) << refused;
    EXPECT_EQ(json::parse(bodyOf(refused), nullptr, false)["text"],
              "snapshot #0 at (500/-1500/5); no teleport from a save");

    // The game saves again, made indoors: no CJ, the oyster collected.
    save.pickups[1].type = 0;
    save.area = 5;
    write(save.bytes());
    const auto followed = [&](const std::function<bool(const json &)> &holds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < deadline) {
            if (holds(state()))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    };
    EXPECT_TRUE(followed(
        [](const json &now) { return now["items"].size() == 1 && now["player"].is_null(); }));

    // Damaged: the state says so and holds nothing of it.
    std::vector<std::uint8_t> damaged = save.bytes();
    damaged[70000] ^= 1;
    write(damaged);
    std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() -
                                               std::chrono::seconds(30));
    EXPECT_TRUE(followed([](const json &now) { return now["status"] == "save unreadable"; }));
    s = state();
    EXPECT_EQ(s["statusText"], "GTASAsf3.b is damaged: its checksum does not match");
    EXPECT_TRUE(s["items"].empty());
    EXPECT_TRUE(m_serve->running());
}
