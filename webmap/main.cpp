// velmap-serve: the live map for a browser on a phone, a tablet or a second screen.
#include "session/GameOrSaveSource.h"
#include "session/SaveSource.h"
#include "webmap/AccessToken.h"
#include "webmap/Server.h"
#include "webmap/StateFeed.h"
#include "webmap/TerminalQr.h"
#include "webmap/WebFiles.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/signal_set.hpp>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
// After Asio, which wants winsock2.h before windows.h.
#include <iphlpapi.h>
#include <windows.h>
#else
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <unistd.h>
#endif

namespace {

namespace net = boost::asio;

// The help text. Platform lines are chosen at compile time, so each build names only its own
// folders.
constexpr const char *usage =
    "Usage: velmap-serve [options]\n"
    "Serves velmap's live map to a web browser: the player, his trail and the collectibles\n"
    "still to find in the running GTA: San Andreas, refreshed twice a second.\n"
    "\n"
    "Options:\n"
    "  --listen ADDRESS   address to listen on (default 127.0.0.1; 0.0.0.0 for every\n"
    "                     interface, so that a phone on the home network can reach it)\n"
    "  --port N           TCP port (default 8642)\n"
    "  --allow-teleport   let the page teleport the player to a collectible\n"
    "  --images DIR       folder of map.png and the icons (default ./images/ or, when that\n"
#ifdef _WIN32
    "                     holds no map.png, images\\ beside the program)\n"
#else
    "                     holds no map.png, ../share/velmap/images/ next to the program)\n"
#endif
    "  --new-token        replace the access token; old links and bookmarks stop working\n"
    "  --save PATH        serve the game's save file PATH, or a folder's newest save\n"
    "                     (GTASAsf1.b .. GTASAsf8.b), instead of the running game; it is\n"
    "                     followed as the game saves again. Without it a save from the usual\n"
    "                     folders stands in while the running game cannot be read\n"
    "  -h, --help         show this help and exit\n"
    "  --version          show the version and exit\n"
    "\n"
    "The game's state needs the access token, which the printed link carries; the page keeps\n"
#ifdef _WIN32
    "it after the first visit. It is kept in %APPDATA%\\velmap\\token, readable by you alone.\n"
    "The game is the program whose window is titled \"GTA: San Andreas\", as for velmap.\n"
    "Ctrl+C ends the server.\n";
#else
    "it after the first visit. It is kept in $XDG_CONFIG_HOME/velmap/token\n"
    "(~/.config/velmap/token).\n"
    "The game's window is looked up on the X display in $DISPLAY, as velmap does.\n";
#endif

// The command line after parsing; each member starts at the default the help text names.
struct Options
{
    std::string listen = "127.0.0.1";
    unsigned short port = 8642;
    bool allowTeleport = false;
    bool newToken = false;
    std::optional<std::filesystem::path> images;
    std::optional<std::filesystem::path> save;
};

// Prints to stderr with the program's prefix and returns 1, so a caller can return fail(...) as
// its exit status.
int fail(const std::string &message)
{
    std::fprintf(stderr, "velmap-serve: %s\n", message.c_str());
    return 1;
}

// 0: go on; otherwise the exit status plus one, so that --help can end with 0.
int parse(int argc, char **argv, Options &options)
{
    // Options are read in order, and a repeated option overrides the earlier one. --help or
    // --version returns before any later argument is looked at.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Takes the next argument as the option's value by moving i on, so the loop skips it. With
        // no argument left, it reports the error and yields nullopt.
        auto value = [&](std::string_view name) -> std::optional<std::string_view> {
            if (i + 1 >= argc) {
                fail(std::string(name) + " needs a value\nTry 'velmap-serve --help'.");
                return std::nullopt;
            }
            return std::string_view(argv[++i]);
        };
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage, stdout);
            // 1 becomes exit status 0 once serve subtracts one.
            return 1;
        }
        if (arg == "--version") {
            std::printf("velmap-serve %s\n", VELMAP_VERSION);
            return 1;
        }
        if (arg == "--allow-teleport") {
            options.allowTeleport = true;
        } else if (arg == "--new-token") {
            options.newToken = true;
        } else if (arg == "--listen") {
            const auto v = value(arg);
            if (!v)
                return 2;
            options.listen = std::string(*v);
        } else if (arg == "--port") {
            const auto v = value(arg);
            if (!v)
                return 2;
            unsigned port = 0;
            // from_chars takes digits only, with no sign or spaces. The end check rejects trailing
            // text such as "80x", and the range check rejects a value that fits unsigned but not a
            // port. Port 0 passes.
            const auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), port);
            if (ec != std::errc() || end != v->data() + v->size() || port > 65535) {
                fail("--port needs a number from 0 to 65535, not '" + std::string(*v) + "'");
                return 2;
            }
            options.port = static_cast<unsigned short>(port);
        } else if (arg == "--images") {
            const auto v = value(arg);
            if (!v)
                return 2;
            options.images = std::filesystem::path(std::string(*v));
        } else if (arg == "--save") {
            const auto v = value(arg);
            if (!v)
                return 2;
            options.save = std::filesystem::path(std::string(*v));
        } else {
            fail("unknown option '" + std::string(arg) + "'\nTry 'velmap-serve --help'.");
            return 2;
        }
    }
    return 0;
}

std::string hostText(const net::ip::address &address)
{
    // IPv4 text is used as it is. An IPv6 address needs brackets in a URL, so that its colons are
    // not read as the port separator: ::1 becomes [::1].
    std::string text = address.to_string();
    if (!address.is_v6())
        return text;
    // Appended rather than "[" + text: with Boost 1.81's inlined to_string, GCC 12 at -O3 takes
    // the insert at the front for an overlapping copy (its bug 105329) and -Werror stops there.
    std::string bracketed;
    bracketed.reserve(text.size() + 2);
    bracketed.push_back('[');
    bracketed.append(text);
    bracketed.push_back(']');
    return bracketed;
}

// The addresses of this machine's interfaces that are up, loopback last.
std::vector<net::ip::address> interfaceAddresses(bool withV6)
{
    // Kept in two lists so loopback comes after all others, and the first entry, the one printed
    // and put in the QR code, is one another device can reach whenever one exists.
    std::vector<net::ip::address> outside;
    std::vector<net::ip::address> loopback;
    // A link-local address needs a zone that a browser's address bar does not take.
    auto add = [&](const net::ip::address &address) {
        if (address.is_v6() && address.to_v6().is_link_local())
            return;
        (address.is_loopback() ? loopback : outside).push_back(address);
    };
#ifdef _WIN32
    // On ERROR_BUFFER_OVERFLOW the call writes the needed size back into size, and the loop
    // retries with it up to three times. Any other error, or a buffer still too small, yields an
    // empty list.
    ULONG size = 16 * 1024;
    std::vector<unsigned char> buffer;
    ULONG result = ERROR_BUFFER_OVERFLOW;
    for (int attempt = 0; attempt < 3 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buffer.resize(size);
        result = GetAdaptersAddresses(
            withV6 ? AF_UNSPEC : AF_INET,
            GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER, nullptr,
            reinterpret_cast<IP_ADAPTER_ADDRESSES *>(buffer.data()), &size);
    }
    if (result != NO_ERROR)
        return {};
    for (auto *adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES *>(buffer.data()); adapter;
         adapter = adapter->Next) {
        // Adapters that are not up are skipped with all their addresses.
        if (adapter->OperStatus != IfOperStatusUp)
            continue;
        for (const IP_ADAPTER_UNICAST_ADDRESS *u = adapter->FirstUnicastAddress; u; u = u->Next) {
            const sockaddr *sa = u->Address.lpSockaddr;
            if (sa->sa_family == AF_INET) {
                const auto *in = reinterpret_cast<const sockaddr_in *>(sa);
                // s_addr is in network order; ntohl gives the host-order integer that address_v4
                // takes.
                add(net::ip::address_v4(ntohl(in->sin_addr.s_addr)));
            } else if (withV6 && sa->sa_family == AF_INET6) {
                const auto *in6 = reinterpret_cast<const sockaddr_in6 *>(sa);
                net::ip::address_v6::bytes_type bytes;
                // The 16 address bytes are copied in order and the scope id is dropped; add
                // discards the link-local addresses that would need it.
                std::copy(std::begin(in6->sin6_addr.s6_addr), std::end(in6->sin6_addr.s6_addr),
                          bytes.begin());
                add(net::ip::address_v6(bytes));
            }
        }
    }
#else
    ifaddrs *list = nullptr;
    // On failure nothing was allocated, so there is nothing to free.
    if (getifaddrs(&list) != 0)
        return {};
    for (const ifaddrs *entry = list; entry; entry = entry->ifa_next) {
        // Entries with no address, or on an interface that is down, are skipped.
        if (!entry->ifa_addr || !(entry->ifa_flags & IFF_UP))
            continue;
        if (entry->ifa_addr->sa_family == AF_INET) {
            const auto *in = reinterpret_cast<const sockaddr_in *>(entry->ifa_addr);
            add(net::ip::address_v4(ntohl(in->sin_addr.s_addr)));
        } else if (withV6 && entry->ifa_addr->sa_family == AF_INET6) {
            const auto *in6 = reinterpret_cast<const sockaddr_in6 *>(entry->ifa_addr);
            net::ip::address_v6::bytes_type bytes;
            std::copy(std::begin(in6->sin6_addr.s6_addr), std::end(in6->sin6_addr.s6_addr),
                      bytes.begin());
            add(net::ip::address_v6(bytes));
        }
    }
    // Every address was copied into an Asio object, so the list can be freed before they are
    // returned.
    freeifaddrs(list);
#endif
    outside.insert(outside.end(), loopback.begin(), loopback.end());
    return outside;
}

std::filesystem::path programFolder()
{
#ifdef _WIN32
    // Starts at MAX_PATH and doubles while the name fills the buffer, since a return equal to the
    // size means it was cut short. A return of 0 gives an empty path.
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (n == 0)
            return {};
        if (n < name.size()) {
            name.resize(n);
            break;
        }
        name.resize(name.size() * 2);
    }
    return std::filesystem::path(name).parent_path();
#else
    std::error_code ec;
    // Resolves the link to this executable. On error the parent is empty, and the default folders
    // then become relative to the start folder.
    return std::filesystem::canonical("/proc/self/exe", ec).parent_path();
#endif
}

#ifdef _WIN32
// Started by a double-click, the program has a console of its own that closes with it: an error
// would vanish before it could be read.
void holdOwnConsole()
{
    DWORD processes[2];
    // A count of one means no other process shares the console, as when the program was started by
    // a double-click. Started from a shell, the shell shares it and no wait is needed.
    if (GetConsoleProcessList(processes, 2) == 1) {
        std::fputs("Press Enter to close this window.\n", stderr);
        std::getchar();
    }
}
#endif

// Declared here so that main can come before it.
int serve(int argc, char **argv);

} // namespace

int main(int argc, char **argv)
{
#ifdef _WIN32
    // The QR code's block characters are UTF-8; the Windows console reads them as such only when
    // told. The CRT has no line buffering: the link is flushed once it is all printed.
    SetConsoleOutputCP(CP_UTF8);
    // Only a failing run waits for Enter; a normal end closes at once.
    const int status = serve(argc, argv);
    if (status != 0)
        holdOwnConsole();
    return status;
#else
    // Line buffering, so each printed line reaches a pipe or a log as soon as it is complete.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    return serve(argc, argv);
#endif
}

namespace {

int serve(int argc, char **argv)
{
    Options options;
    // parse returns the exit status plus one, so done - 1 is the status, and 0 goes on.
    if (const int done = parse(argc, argv, options))
        return done - 1;

    boost::system::error_code ec;
    // Only a literal IP address is taken, not a host name.
    const net::ip::address address = net::ip::make_address(options.listen, ec);
    if (ec)
        return fail("--listen needs an IP address such as 127.0.0.1 or 0.0.0.0, not '" +
                    options.listen + "'");

    std::string error;
    // Read from its file, or made and stored there; --new-token forces a fresh one, and error says
    // why when none could be had.
    const std::optional<webmap::AccessToken> token = webmap::AccessToken::loadOrCreate(
        webmap::AccessToken::defaultPath(), options.newToken, error);
    if (!token)
        return fail("no access token: " + error);

    const std::filesystem::path programDir = programFolder();
    const std::filesystem::path images =
        options.images ? *options.images : webmap::WebFiles::defaultImageFolder(programDir);
    // The page's folder is always the default one; only the images folder can be chosen.
    const webmap::WebFiles files(webmap::WebFiles::defaultWebFolder(programDir), images,
                                 options.allowTeleport);
    if (files.page().empty())
        return fail("the page's files are missing from " +
                    webmap::WebFiles::defaultWebFolder(programDir).string());
    // A missing map only warns, because the page still works without it.
    if (!files.find("/images/map.png"))
        std::fprintf(stderr, "velmap-serve: no map.png in %s; the page shows no map\n",
                     images.string().c_str());

#ifndef _WIN32
    // A client that goes away mid-write must not end the program.
    std::signal(SIGPIPE, SIG_IGN);
#endif

    // The concurrency hint 1 matches the single thread that calls run().
    net::io_context io(1);
    std::unique_ptr<session::SnapshotSource> source;
    // --save serves that save alone. Otherwise the running game is read, with a save from the
    // usual folders standing in while the game cannot be read.
    if (options.save)
        source = std::make_unique<session::SaveSource>(*options.save);
    else
        source =
            std::make_unique<session::GameOrSaveSource>(gamelink::ProcessMemory::createPlatform());
    // The feed takes its first snapshot here, before the server listens.
    webmap::StateFeed feed(std::move(source));
    webmap::Server server(io, feed, *token, files, options.allowTeleport);
    if (!server.listen(address, options.port, error))
        return fail(error);
    // The link uses the port the server reports rather than options.port.
    const unsigned short port = server.port();

    // Other addresses and the QR code are printed only when listening beyond loopback, since only
    // then can another device connect.
    const bool beyondLoopback = !address.is_loopback();
    std::vector<net::ip::address> reachable;
    if (address.is_unspecified())
        reachable = interfaceAddresses(address.is_v6());
    else
        reachable.push_back(address);
    // When no interface is found, the link falls back to 127.0.0.1.
    const net::ip::address shown =
        reachable.empty() ? net::ip::address(net::ip::address_v4::loopback()) : reachable.front();
    auto url = [&](const net::ip::address &a) {
        // The token travels in the query string, so the printed link and the QR code each carry it
        // in full.
        return "http://" + hostText(a) + ":" + std::to_string(port) + "/?token=" + token->text();
    };
    std::printf("velmap-serve: open %s\n", url(shown).c_str());
    if (beyondLoopback) {
        for (const net::ip::address &a : reachable)
            std::printf("velmap-serve: reachable at %s\n", url(a).c_str());
        const std::string qr = webmap::TerminalQr::render(url(shown));
        if (!qr.empty())
            std::printf("Scan this with your phone's camera:\n%s", qr.c_str());
    }
    std::fflush(stdout);

    // Ctrl+C; on Windows also Ctrl+Break, which is what a console sends a program's own group.
    net::signal_set stop(io, SIGINT, SIGTERM);
#ifdef SIGBREAK
    stop.add(SIGBREAK);
#endif
    // Either signal stops io, which makes run() return and ends the loop.
    stop.async_wait([&](boost::system::error_code, int) { io.stop(); });
    server.start();
    // A fault that escapes a handler ends that handler's connection, not the server.
    for (;;) {
        // An exception out of run() is printed and run() is called again. break is reached only
        // when run() returns normally, after stop() or when it runs out of work.
        try {
            io.run();
            break;
        } catch (const std::exception &e) {
            std::fprintf(stderr, "velmap-serve: %s\n", e.what());
        }
    }
    // Reached only once the loop has broken, as after a stop signal, with exit status 0.
    return 0;
}

} // namespace
