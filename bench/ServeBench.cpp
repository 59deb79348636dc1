// velmap-serve beside the demo game with 16 live clients: the messages and bytes each client
// gets, the server's share of one CPU and its peak memory. A program that prints figures, not a
// test. Usage: serve_bench [--seconds N] [--clients N] [--route] [--kinds-sets N] [--reconnect]
//                          [--no-deflate] [--table] [--before PROGRAM]
// The clients offer permessage-deflate, as browsers do, unless --no-deflate; the bytes counted are
// those on the wire, compressed or not.
// With --route every client asks for its own route through every kind and the cue, as the page
// with both on, and takes new orders as edits; then also the time to each client's first route
// and its length then and at the end. --kinds-sets N spreads the clients over N kind sets.
// --reconnect: the clients are one token holder's pages that reconnect every second, each time
// with kinds at random, as a stolen link might. --table measures each of the server's rows of
// the figures that matter beside the game, one after another; --before PROGRAM measures them
// with another build's velmap-serve too and prints both.
#include "bench/ProcStat.h"
#include "bench/SocketBytes.h"
#include "tests/gamelink/StandinProcess.h"
#include "tests/webmap/ServeProcess.h"

#include <algorithm>
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

struct ClientCount
{
    long messages = 0;
    long bytes = 0;
    long firstBytes = 0;
    bool connected = false;
    // With routes: from the handshake to the first message holding one, and the route's length
    // in world units then and at the last message that said it.
    double firstRouteMs = -1.0;
    int firstStops = 0;
    double firstLength = 0.0;
    double lastLength = 0.0;
    long sessions = 0;
};

// "route: 47 to find, 23.4 km; ..." -> 23400; "nothing left to find." -> 0.
double routeLength(const std::string &text)
{
    const std::size_t comma = text.find(", ");
    if (comma == std::string::npos)
        return 0.0;
    const double value = std::atof(text.c_str() + comma + 2);
    const std::size_t unit = text.find(' ', comma + 2);
    return unit != std::string::npos && text.compare(unit + 1, 2, "km") == 0 ? value * 1000.0
                                                                             : value;
}

long statusKiB(int pid, const std::string &key)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key + ":", 0) == 0)
            return std::atol(line.c_str() + key.size() + 1);
    }
    return 0;
}

constexpr std::chrono::seconds settleTime{5};

struct Run
{
    // The clients offer permessage-deflate, as browsers do.
    bool deflate = true;
    int seconds = 20;
    int clients = 16;
    bool route = false;
    int kindSets = 1;
    bool reconnect = false;
    std::string program; // this build's velmap-serve when empty
};

// The kinds of a set, as the page names them: set 0 is every kind, the others fewer.
std::string kindsOf(int mask)
{
    static const char *const names[] = {"tag", "snapshot", "horseshoe", "oyster", "jump"};
    std::string out;
    for (int k = 0; k < 5; ++k) {
        if (mask & (1 << k))
            out += (out.empty() ? "" : ",") + std::string(names[k]);
    }
    return out;
}

std::string targetOf(const Run &run, int mask)
{
    return run.route ? "/live?kinds=" + kindsOf(mask) + "&route=1&cue=1&edits=1" : "/live";
}

// One connection: false when it could not be opened.
bool session(unsigned short port, const std::string &token, const std::string &target, bool route,
             bool deflating, std::chrono::steady_clock::time_point end, int index,
             ClientCount &count)
{
    net::io_context io;
    websocket::stream<net::ip::tcp::socket> ws(io);
    beast::error_code ec;
    // Each client from a loopback address of its own, as phones on a home network have: the
    // server takes only a few connections at a time from one address, and sixteen opened at once
    // from one would race its limit.
    ws.next_layer().open(net::ip::tcp::v4(), ec);
    if (!ec)
        ws.next_layer().bind({net::ip::make_address("127.0.0." + std::to_string(2 + index)), 0},
                             ec);
    if (!ec)
        ws.next_layer().connect({net::ip::make_address("127.0.0.1"), port}, ec);
    if (ec)
        return false;
    const timeval timeout{0, 200000};
    ::setsockopt(ws.next_layer().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &timeout,
                 sizeof timeout);
    const std::string host = "127.0.0.1:" + std::to_string(port);
    ws.set_option(websocket::stream_base::decorator([&host](websocket::request_type &r) {
        r.set(beast::http::field::origin, "http://" + host);
    }));
    websocket::permessage_deflate deflate;
    deflate.client_enable = deflating;
    ws.set_option(deflate);
    ws.handshake(host, target, ec);
    const auto opened = std::chrono::steady_clock::now();
    const int fd = ws.next_layer().native_handle();
    const long long handshakeBytes = socketBytesReceived(fd);
    if (!ec)
        ws.write(net::buffer(token), ec);
    if (ec)
        return false;
    count.connected = true;
    ++count.sessions;
    beast::flat_buffer buffer;
    bool first = true;
    while (std::chrono::steady_clock::now() < end) {
        ws.read(buffer, ec);
        if (ec == beast::error_code(EAGAIN, beast::system_category()) ||
            ec == net::error::would_block || ec == net::error::try_again)
            continue;
        if (ec)
            break;
        ++count.messages;
        if (first)
            count.firstBytes += static_cast<long>(socketBytesReceived(fd) - handshakeBytes);
        first = false;
        if (route) {
            const nlohmann::json message =
                nlohmann::json::parse(beast::buffers_to_string(buffer.data()), nullptr, false);
            const nlohmann::json *next =
                message.is_object() && message.contains("next") ? &message["next"] : nullptr;
            if (next && next->is_object()) {
                const double length = routeLength(next->value("text", ""));
                if (count.firstRouteMs < 0.0 && message.contains("route") &&
                    !message["route"].empty()) {
                    count.firstRouteMs = std::chrono::duration<double, std::milli>(
                                             std::chrono::steady_clock::now() - opened)
                                             .count();
                    count.firstStops = static_cast<int>(message["route"].size());
                    count.firstLength = length;
                }
                count.lastLength = length;
            }
        }
        buffer.clear();
    }
    count.bytes += static_cast<long>(socketBytesReceived(fd) - handshakeBytes);
    return true;
}

void runClient(unsigned short port, const std::string &token, const Run &run,
               std::chrono::steady_clock::time_point end, int index, ClientCount &count)
{
    if (!run.reconnect) {
        // Set 0 is every kind, as the page shows at first; the others each leave some out.
        const int mask = 31 - index % std::max(1, std::min(run.kindSets, 31));
        session(port, token, targetOf(run, mask), run.route, run.deflate, end, index, count);
        return;
    }
    std::mt19937 random(static_cast<unsigned>(index + 1));
    while (std::chrono::steady_clock::now() < end) {
        const int mask = 1 + static_cast<int>(random() % 31);
        const auto second =
            std::min(end, std::chrono::steady_clock::now() + std::chrono::seconds(1));
        if (!session(port, token, targetOf(run, mask), run.route, run.deflate, second, index,
                     count))
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

struct Figures
{
    bool ok = false;
    int connected = 0;
    double wall = 0.0;
    double cpuPercent = 0.0;
    double settledPercent = 0.0;
    // Per client per second, the whole state at connect left out.
    double bytesAfter = 0.0;
};

Figures measure(const Run &run, bool verbose)
{
    Figures figures;
    StandinProcess demo({"--scenario", "demo"});
    if (!demo.ready()) {
        std::fprintf(stderr, "serve_bench: the demo game did not start (is $DISPLAY set?)\n");
        return figures;
    }
    char dir[] = "/tmp/velmap-serve-bench-XXXXXX";
    if (!mkdtemp(dir))
        return figures;
    ServeProcess serve(dir, {}, run.program);
    if (!serve.ready()) {
        std::fprintf(stderr, "serve_bench: velmap-serve did not start: %s\n",
                     serve.firstLine().c_str());
        return figures;
    }

    const int clients = run.clients;
    std::vector<ClientCount> counts(static_cast<std::size_t>(clients));
    const double cpuBefore = procstat::cpuSeconds(serve.pid());
    const auto begin = std::chrono::steady_clock::now();
    const auto end = begin + std::chrono::seconds(run.seconds);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < counts.size(); ++i)
        threads.emplace_back(runClient, serve.port(), serve.token(), std::cref(run), end, int(i),
                             std::ref(counts[i]));
    // Past the first seconds every first plan is made and improved (at most a second each, two
    // at a time): what the server costs as the hunt goes on.
    const auto settled = begin + settleTime;
    std::this_thread::sleep_until(std::min(settled, end));
    const double cpuSettled = procstat::cpuSeconds(serve.pid());
    for (std::thread &t : threads)
        t.join();
    const auto stopped = std::chrono::steady_clock::now();
    const double wall = std::chrono::duration<double>(stopped - begin).count();
    const double cpu = procstat::cpuSeconds(serve.pid()) - cpuBefore;
    const double settledWall = std::chrono::duration<double>(stopped - settled).count();
    figures.settledPercent =
        settledWall > 1.0 ? 100.0 * (procstat::cpuSeconds(serve.pid()) - cpuSettled) / settledWall
                          : 0.0;

    long total = 0;
    long bytes = 0;
    long firstBytes = 0;
    long least = -1;
    long most = 0;
    long sessions = 0;
    int connected = 0;
    for (const ClientCount &c : counts) {
        connected += c.connected ? 1 : 0;
        total += c.messages;
        bytes += c.bytes;
        firstBytes += c.firstBytes;
        sessions += c.sessions;
        least = least < 0 ? c.messages : std::min(least, c.messages);
        most = std::max(most, c.messages);
    }
    figures.ok = connected == clients;
    figures.connected = connected;
    figures.wall = wall;
    figures.cpuPercent = 100.0 * cpu / wall;
    figures.bytesAfter = static_cast<double>(bytes - firstBytes) / clients / wall;
    const long peak = statusKiB(serve.pid(), "VmHWM");
    const long now = statusKiB(serve.pid(), "VmRSS");
    std::filesystem::remove_all(dir);
    if (!verbose)
        return figures;

    std::printf("velmap-serve beside the demo game, %d WebSocket clients (%d connected), %.1f s\n",
                clients, connected, wall);
    if (run.reconnect)
        std::printf("connections: %ld, %.1f per client per second\n", sessions,
                    static_cast<double>(sessions) / clients / wall);
    std::printf("messages per client: min %ld, mean %.1f, max %ld (%.2f per second)\n", least,
                static_cast<double>(total) / clients, most,
                static_cast<double>(total) / clients / wall);
    std::printf("mean message size: %.0f bytes\n",
                total ? static_cast<double>(bytes) / static_cast<double>(total) : 0.0);
    // The whole state at connect, then the changes: what a phone receives as it stays.
    std::printf(
        "bytes per client per second: %.0f with the whole state at connect, %.0f after it\n",
        static_cast<double>(bytes) / clients / wall, figures.bytesAfter);
    std::printf("server CPU: %.2f s of %.1f s, %.1f %% of one core; %.1f %% after the first "
                "%lld s\n",
                cpu, wall, figures.cpuPercent, figures.settledPercent,
                static_cast<long long>(settleTime.count()));
    if (run.route && !run.reconnect) {
        std::vector<double> firsts;
        for (const ClientCount &c : counts) {
            if (c.firstRouteMs >= 0.0)
                firsts.push_back(c.firstRouteMs);
        }
        std::sort(firsts.begin(), firsts.end());
        if (!firsts.empty()) {
            const ClientCount &c = counts.front();
            std::printf("first route after connect: min %.0f ms, median %.0f ms, max %.0f ms "
                        "(%zu of %d clients)\n",
                        firsts.front(), firsts[firsts.size() / 2], firsts.back(), firsts.size(),
                        clients);
            std::printf("client 1's route: %d stops, %.1f km at first, %.1f km at the end (the "
                        "demo drives and collects meanwhile)\n",
                        c.firstStops, c.firstLength / 1000.0, c.lastLength / 1000.0);
        }
    }
    std::printf("server peak memory (VmHWM): %ld KiB; now (VmRSS): %ld KiB\n", peak, now);
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    Run run;
    run.seconds = 30;
    bool table = false;
    std::string before;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--route")
            run.route = true;
        else if (option == "--no-deflate")
            run.deflate = false;
        else if (option == "--reconnect")
            run.reconnect = run.route = true;
        else if (option == "--table")
            table = true;
        else if (option == "--seconds" && i + 1 < argc)
            run.seconds = std::max(1, std::atoi(argv[++i]));
        else if (option == "--clients" && i + 1 < argc)
            run.clients = std::max(1, std::atoi(argv[++i]));
        else if (option == "--kinds-sets" && i + 1 < argc)
            run.kindSets = std::max(1, std::atoi(argv[++i]));
        else if (option == "--before" && i + 1 < argc)
            before = argv[++i];
    }
    if (!table) {
        run.program = before;
        return measure(run, true).ok ? 0 : 1;
    }

    struct Row
    {
        const char *name;
        Run run;
        bool bytes; // the row's goal names the bytes too
    };
    auto row = [&](int clients, bool route, int kindSets, bool reconnect) {
        Run r;
        r.seconds = run.seconds == 30 ? 20 : run.seconds;
        r.clients = clients;
        r.route = route;
        r.kindSets = kindSets;
        r.reconnect = reconnect;
        return r;
    };
    const Row rows[] = {
        {"1 page with the route on", row(1, true, 1, false), true},
        {"16 pages with the route on (same kinds)", row(16, true, 1, false), false},
        {"16 pages, 16 different kind sets", row(16, true, 16, false), false},
        {"16 plain pages", row(16, false, 1, false), true},
        {"one token holder: 16 route pages reconnecting every second, random kind sets",
         row(16, true, 1, true), false},
    };
    auto cell = [](const Figures &f, bool bytes) {
        char text[64];
        if (!f.ok)
            std::snprintf(text, sizeof text, "failed");
        else if (bytes)
            std::snprintf(text, sizeof text, "%.1f %% (%.1f %%), %.1f kB/s", f.cpuPercent,
                          f.settledPercent, f.bytesAfter / 1000.0);
        else
            std::snprintf(text, sizeof text, "%.1f %% (%.1f %%)", f.cpuPercent, f.settledPercent);
        return std::string(text);
    };
    bool ok = true;
    std::printf("velmap-serve beside the demo game, %d s a row; %% of one core (after the first "
                "%lld s), bytes per client per second after the whole state\n",
                rows[0].run.seconds, static_cast<long long>(settleTime.count()));
    std::printf("| | before | now |\n|---|---|---|\n");
    for (const Row &r : rows) {
        Figures old;
        if (!before.empty()) {
            Run b = r.run;
            b.program = before;
            old = measure(b, false);
        }
        const Figures now = measure(r.run, false);
        ok = ok && now.ok;
        std::printf("| %s | %s | %s |\n", r.name, before.empty() ? "-" : cell(old, r.bytes).c_str(),
                    cell(now, r.bytes).c_str());
        std::fflush(stdout);
    }
    return ok ? 0 : 1;
}
