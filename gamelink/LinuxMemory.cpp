#include "gamelink/LinuxMemory.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/uio.h>
#include <unordered_set>
#include <vector>
#include <xcb/res.h>
#include <xcb/xcb.h>

namespace gamelink {

namespace {

// Window titles on X are UTF-8 (_NET_WM_NAME) or Latin-1 (WM_NAME of type STRING); the title we
// look for arrives as UTF-16, as FindWindowW takes it.
void appendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string utf8FromUtf16(std::u16string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            appendUtf8(out, 0x10000 + ((char32_t{c} - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            appendUtf8(out, 0xFFFD); // a lone surrogate names no title
        } else {
            appendUtf8(out, c);
        }
    }
    return out;
}

std::string utf8FromLatin1(const char *text, std::size_t size)
{
    std::string out;
    for (std::size_t i = 0; i < size; ++i)
        appendUtf8(out, static_cast<unsigned char>(text[i]));
    return out;
}

template <typename T> struct Freed
{
    T *value = nullptr;
    ~Freed() { std::free(value); }
    Freed(T *v) : value(v) {}
    Freed(const Freed &) = delete;
    Freed &operator=(const Freed &) = delete;
    T *operator->() const { return value; }
    explicit operator bool() const { return value != nullptr; }
};

// A range of the 32-bit game address space; nothing a 32-bit pointer cannot name is touched.
bool inGameSpace(std::uint32_t address, std::size_t size)
{
    return std::uint64_t{address} + size <= (std::uint64_t{1} << 32);
}

} // namespace

struct LinuxMemory::Display
{
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = XCB_NONE;
    xcb_atom_t clientList = XCB_NONE;
    xcb_atom_t netWmName = XCB_NONE;
    xcb_atom_t utf8String = XCB_NONE;
    xcb_atom_t netWmPid = XCB_NONE;
    bool hasResource = false;

    ~Display()
    {
        if (connection)
            xcb_disconnect(connection);
    }

    bool broken() const { return xcb_connection_has_error(connection) != 0; }

    struct OwnerCookies
    {
        xcb_res_query_client_ids_cookie_t resource{};
        xcb_get_property_cookie_t claim{};
        bool askedResource = false;
    };

    static std::unique_ptr<Display> open();
    std::vector<xcb_window_t> topLevelWindows();
    std::pair<xcb_get_property_cookie_t, xcb_get_property_cookie_t>
    askTitle(xcb_window_t window, const std::string &title);
    bool titleIs(xcb_get_property_cookie_t netName, xcb_get_property_cookie_t name,
                 const std::string &title);
    xcb_window_t findWindow(const std::string &title);
    OwnerCookies askOwner(xcb_window_t window);
    int ownerFrom(const OwnerCookies &cookies);
    bool stillTheGame(xcb_window_t window, const std::string &title, int pid);
    // Takes the events that say which windows came, went or were renamed since the last time.
    void takeEvents();

    // The game's window and its owner as the last look-up found them.
    xcb_window_t gameWindow = XCB_NONE;
    int gamePid = 0;

    // A look-up asks only about windows it has not seen before, and those the events say were
    // made, brought to the root or renamed: with thousands of windows on the desktop, asking for
    // every title each time would cost more than all the rest. The whole list is read again at
    // most once per listInterval, in case a window escaped the events.
    static constexpr std::chrono::seconds listInterval{1};
    std::string lookedFor;
    std::unordered_set<xcb_window_t> seen;  // not the game's, and not renamed since
    std::unordered_set<xcb_window_t> fresh; // to be asked at the next look-up
    std::chrono::steady_clock::time_point listedAt;
    bool listed = false;
    long titlesAsked = 0;
};

std::unique_ptr<LinuxMemory::Display> LinuxMemory::Display::open()
{
    auto display = std::make_unique<Display>();
    int screenNumber = 0;
    for (int attempt = 1;; ++attempt) {
        display->connection = xcb_connect(nullptr, &screenNumber); // no DISPLAY: an error one
        // A busy server now and then resets a connection it has just accepted; the next one
        // gets through.
        if (xcb_connection_has_error(display->connection) != XCB_CONN_ERROR || attempt == 3)
            break;
        xcb_disconnect(display->connection);
    }
    if (display->broken())
        return nullptr;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(display->connection));
    for (int i = 0; screens.rem > 0 && i < screenNumber; ++i)
        xcb_screen_next(&screens);
    if (screens.rem <= 0)
        return nullptr;
    display->root = screens.data->root;

    static constexpr const char *names[] = {"_NET_CLIENT_LIST", "_NET_WM_NAME", "UTF8_STRING",
                                            "_NET_WM_PID"};
    xcb_intern_atom_cookie_t cookies[std::size(names)];
    for (std::size_t i = 0; i < std::size(names); ++i)
        cookies[i] = xcb_intern_atom(
            display->connection, 0,
            static_cast<std::uint16_t>(std::char_traits<char>::length(names[i])), names[i]);
    xcb_atom_t *atoms[] = {&display->clientList, &display->netWmName, &display->utf8String,
                           &display->netWmPid};
    for (std::size_t i = 0; i < std::size(names); ++i) {
        Freed<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(display->connection, cookies[i], nullptr));
        if (!reply)
            return nullptr;
        *atoms[i] = reply->atom;
    }
    const xcb_query_extension_reply_t *resource =
        xcb_get_extension_data(display->connection, &xcb_res_id);
    display->hasResource = resource && resource->present;
    // Windows made on the root, brought to it, destroyed. A window manager's managed windows are
    // made on the root before it moves them into its frames.
    const std::uint32_t rootEvents = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(display->connection, display->root, XCB_CW_EVENT_MASK,
                                 &rootEvents);
    return display;
}

std::vector<xcb_window_t> LinuxMemory::Display::topLevelWindows()
{
    // A window manager lists its managed windows; their frames are the root's children then.
    Freed<xcb_get_property_reply_t> list(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, clientList, XCB_ATOM_WINDOW, 0, 1u << 16),
        nullptr));
    if (list && list->type == XCB_ATOM_WINDOW && list->format == 32) {
        const auto *windows = static_cast<const xcb_window_t *>(xcb_get_property_value(list.value));
        const int count = xcb_get_property_value_length(list.value) / 4;
        return {windows, windows + count};
    }
    Freed<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
    if (!tree)
        return {};
    const xcb_window_t *children = xcb_query_tree_children(tree.value);
    return {children, children + xcb_query_tree_children_length(tree.value)};
}

bool LinuxMemory::Display::titleIs(xcb_get_property_cookie_t netNameCookie,
                                   xcb_get_property_cookie_t nameCookie, const std::string &title)
{
    xcb_generic_error_t *error = nullptr; // a window may vanish meanwhile
    Freed<xcb_get_property_reply_t> netName(
        xcb_get_property_reply(connection, netNameCookie, &error));
    std::free(error);
    error = nullptr;
    Freed<xcb_get_property_reply_t> name(xcb_get_property_reply(connection, nameCookie, &error));
    std::free(error);

    const xcb_get_property_reply_t *chosen = nullptr;
    if (netName && netName->type == utf8String && netName->format == 8)
        chosen = netName.value;
    else if (name && name->type != XCB_NONE && name->format == 8)
        chosen = name.value;
    if (!chosen || chosen->bytes_after != 0)
        return false;
    const auto *value = static_cast<const char *>(
        xcb_get_property_value(const_cast<xcb_get_property_reply_t *>(chosen)));
    const auto size = static_cast<std::size_t>(
        xcb_get_property_value_length(const_cast<xcb_get_property_reply_t *>(chosen)));
    const std::string text =
        chosen->type == XCB_ATOM_STRING ? utf8FromLatin1(value, size) : std::string(value, size);
    return text == title;
}

std::pair<xcb_get_property_cookie_t, xcb_get_property_cookie_t>
LinuxMemory::Display::askTitle(xcb_window_t window, const std::string &title)
{
    // One byte more than the title, so a longer title shows as bytes left over, never as a
    // truncated match.
    const auto length = static_cast<std::uint32_t>(title.size() / 4 + 1);
    return {xcb_get_property(connection, 0, window, netWmName, utf8String, 0, length),
            xcb_get_property(connection, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0,
                             length)};
}

void LinuxMemory::Display::takeEvents()
{
    while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
        switch (event->response_type & 0x7f) {
        case XCB_CREATE_NOTIFY:
            fresh.insert(reinterpret_cast<xcb_create_notify_event_t *>(event)->window);
            break;
        case XCB_REPARENT_NOTIFY: {
            const auto *moved = reinterpret_cast<xcb_reparent_notify_event_t *>(event);
            if (moved->parent == root)
                fresh.insert(moved->window);
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            const xcb_window_t gone = reinterpret_cast<xcb_destroy_notify_event_t *>(event)->window;
            seen.erase(gone);
            fresh.erase(gone);
            break;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto *changed = reinterpret_cast<xcb_property_notify_event_t *>(event);
            if (changed->atom == netWmName || changed->atom == XCB_ATOM_WM_NAME)
                fresh.insert(changed->window);
            break;
        }
        default: // errors of windows that went before we asked about them, and the rest
            break;
        }
        std::free(event);
    }
}

xcb_window_t LinuxMemory::Display::findWindow(const std::string &title)
{
    if (title != lookedFor) {
        seen.clear();
        lookedFor = title;
        listed = false;
    }
    // One round trip, so that the events of every change made before it are in.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    takeEvents();
    const auto now = std::chrono::steady_clock::now();
    if (!listed || now - listedAt >= listInterval) {
        listed = true;
        listedAt = now;
        const std::vector<xcb_window_t> windows = topLevelWindows();
        const std::unordered_set<xcb_window_t> present(windows.begin(), windows.end());
        std::erase_if(seen, [&](xcb_window_t w) { return !present.contains(w); });
        for (xcb_window_t window : windows) {
            if (!seen.contains(window))
                fresh.insert(window);
        }
    }
    const std::vector<xcb_window_t> asked(fresh.begin(), fresh.end());
    fresh.clear();
    titlesAsked += static_cast<long>(asked.size());
    std::vector<std::pair<xcb_get_property_cookie_t, xcb_get_property_cookie_t>> cookies;
    cookies.reserve(asked.size());
    // A renamed window says so from now on; a rename before this is in the answer. All requests
    // first, then the replies: one round trip for them all.
    const std::uint32_t windowEvents = XCB_EVENT_MASK_PROPERTY_CHANGE;
    for (xcb_window_t window : asked) {
        xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &windowEvents);
        cookies.push_back(askTitle(window, title));
    }
    xcb_window_t found = XCB_NONE;
    for (std::size_t i = 0; i < asked.size(); ++i) {
        if (found != XCB_NONE) {
            xcb_discard_reply(connection, cookies[i].first.sequence);
            xcb_discard_reply(connection, cookies[i].second.sequence);
            fresh.insert(asked[i]);
        } else if (titleIs(cookies[i].first, cookies[i].second, title)) {
            // Asked again until it proves to be the game's: its owner may be unknown yet, or
            // refuse us.
            found = asked[i];
            fresh.insert(found);
        } else {
            seen.insert(asked[i]);
        }
    }
    return found;
}

bool LinuxMemory::Display::stillTheGame(xcb_window_t window, const std::string &title, int pid)
{
    // Title and owner asked together: one round trip. A destroyed window answers with errors,
    // a reused window id with another owner.
    const auto titleCookies = askTitle(window, title);
    const OwnerCookies ownerCookies = askOwner(window);
    const bool titled = titleIs(titleCookies.first, titleCookies.second, title);
    return ownerFrom(ownerCookies) == pid && titled;
}

LinuxMemory::Display::OwnerCookies LinuxMemory::Display::askOwner(xcb_window_t window)
{
    // The server knows the pid of its local clients from the socket, in its own pid namespace;
    // _NET_WM_PID is what the client claims about itself, taken only when the server cannot tell.
    OwnerCookies cookies;
    if (hasResource) {
        const xcb_res_client_id_spec_t clientId{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        cookies.resource = xcb_res_query_client_ids(connection, 1, &clientId);
        cookies.askedResource = true;
    }
    cookies.claim = xcb_get_property(connection, 0, window, netWmPid, XCB_ATOM_CARDINAL, 0, 1);
    return cookies;
}

int LinuxMemory::Display::ownerFrom(const OwnerCookies &cookies)
{
    int pid = 0;
    if (cookies.askedResource) {
        xcb_generic_error_t *error = nullptr;
        Freed<xcb_res_query_client_ids_reply_t> reply(
            xcb_res_query_client_ids_reply(connection, cookies.resource, &error));
        std::free(error);
        if (reply) {
            for (auto ids = xcb_res_query_client_ids_ids_iterator(reply.value);
                 ids.rem > 0 && pid == 0; xcb_res_client_id_value_next(&ids)) {
                if ((ids.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
                    xcb_res_client_id_value_value_length(ids.data) >= 1) {
                    const std::uint32_t value = *xcb_res_client_id_value_value(ids.data);
                    if (value > 0 && value <= INT_MAX)
                        pid = static_cast<int>(value);
                }
            }
        }
    }
    xcb_generic_error_t *error = nullptr;
    Freed<xcb_get_property_reply_t> property(
        xcb_get_property_reply(connection, cookies.claim, &error));
    std::free(error);
    if (pid == 0 && property && property->type == XCB_ATOM_CARDINAL && property->format == 32 &&
        xcb_get_property_value_length(property.value) == 4) {
        const std::uint32_t value =
            *static_cast<const std::uint32_t *>(xcb_get_property_value(property.value));
        if (value > 0 && value <= INT_MAX)
            pid = static_cast<int>(value);
    }
    return pid;
}

AttachResult LinuxMemory::probe(int pid)
{
    // One byte at address 0: the kernel checks the process and our rights before the address,
    // so EFAULT means we may read it, and ESRCH that it has no memory left (gone or a zombie).
    char byte = 0;
    iovec local{&byte, 1};
    iovec remote{nullptr, 1};
    ++m_memoryCalls;
    if (process_vm_readv(pid, &local, 1, &remote, 1, 0) < 0 && errno != EFAULT)
        return errno == ESRCH ? AttachResult::NotRunning : AttachResult::AccessDenied;
    return AttachResult::Attached;
}

long LinuxMemory::windowsAsked() const
{
    return m_display ? m_display->titlesAsked : 0;
}

LinuxMemory::LinuxMemory() = default;
LinuxMemory::~LinuxMemory() = default;

AttachResult LinuxMemory::attach(std::u16string_view windowTitle)
{
    m_pid = 0;
    if (!m_display || m_display->broken()) {
        m_baseKnown = false;
        m_display = Display::open(); // connected lazily, and anew after the server went away
    }
    if (!m_display)
        return AttachResult::NotRunning;
    const std::string title = utf8FromUtf16(windowTitle);
    Display &display = *m_display;
    // The window of the last attach, if it still bears the title and still belongs to the same
    // process, is the game, as long as that process still has memory to read: a killed game
    // lingers as a zombie, and its window may outlive it for a moment.
    if (display.gameWindow != XCB_NONE && probe(display.gamePid) == AttachResult::Attached &&
        display.stillTheGame(display.gameWindow, title, display.gamePid)) {
        // The events keep coming while the game is there; they must not pile up.
        display.takeEvents();
        m_pid = display.gamePid;
        return AttachResult::Attached;
    }
    display.gameWindow = XCB_NONE;
    display.gamePid = 0;
    m_baseKnown = false;
    ++m_windowLookups;
    const xcb_window_t window = display.findWindow(title);
    if (window == XCB_NONE)
        return AttachResult::NotRunning;
    const int pid = display.ownerFrom(display.askOwner(window));
    if (pid == 0)
        return AttachResult::NotRunning;

    if (const AttachResult probed = probe(pid); probed != AttachResult::Attached)
        return probed;
    display.gameWindow = window;
    display.gamePid = pid;
    m_pid = pid;
    return AttachResult::Attached;
}

AttachResult LinuxMemory::reattach(std::u16string_view windowTitle)
{
    if (!m_display || m_display->broken() || m_display->gameWindow == XCB_NONE ||
        m_display->gamePid == 0)
        return attach(windowTitle);
    m_pid = m_display->gamePid;
    return AttachResult::Attached;
}

bool LinuxMemory::read(std::uint32_t address, void *buffer, std::size_t size)
{
    if (m_pid == 0 || !inGameSpace(address, size))
        return false;
    if (size == 0)
        return true;
    iovec local{buffer, size};
    iovec remote{reinterpret_cast<void *>(std::uintptr_t{address}), size};
    ++m_memoryCalls;
    // A short count means the range ran into a page we may not read: the read failed.
    return process_vm_readv(m_pid, &local, 1, &remote, 1, 0) == static_cast<ssize_t>(size);
}

void LinuxMemory::readBatch(std::span<ReadRange> ranges)
{
    std::vector<std::size_t> pending; // indexes of the ranges that go to the kernel
    pending.reserve(ranges.size());
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        ReadRange &range = ranges[i];
        const bool readable = m_pid != 0 && inGameSpace(range.address, range.size);
        range.delivered = readable && range.size == 0;
        if (readable && range.size != 0)
            pending.push_back(i);
    }
    // The kernel takes at most IOV_MAX ranges a call and stops at the first range it cannot
    // read whole (possibly after part of it); the ranges behind that one are asked for again.
    std::vector<iovec> local;
    std::vector<iovec> remote;
    for (std::size_t next = 0; next < pending.size();) {
        const std::size_t count = std::min<std::size_t>(pending.size() - next, IOV_MAX);
        local.clear();
        remote.clear();
        for (std::size_t k = next; k < next + count; ++k) {
            const ReadRange &range = ranges[pending[k]];
            local.push_back({range.buffer, range.size});
            remote.push_back({reinterpret_cast<void *>(std::uintptr_t{range.address}), range.size});
        }
        ++m_memoryCalls;
        const ssize_t got = process_vm_readv(m_pid, local.data(), count, remote.data(), count, 0);
        if (got < 0 && errno != EFAULT) {
            return; // the process is gone or refuses us: nothing more will arrive
        }
        std::size_t left = got < 0 ? 0 : static_cast<std::size_t>(got);
        std::size_t k = next;
        for (; k < next + count && left >= ranges[pending[k]].size; ++k) {
            left -= ranges[pending[k]].size;
            ranges[pending[k]].delivered = true;
        }
        // k is the range the call stopped in, or the end of this call's share.
        next = k < next + count ? k + 1 : k;
    }
}

bool LinuxMemory::write(std::uint32_t address, const void *buffer, std::size_t size)
{
    if (m_pid == 0 || !inGameSpace(address, size))
        return false;
    if (size == 0)
        return true;
    iovec local{const_cast<void *>(buffer), size};
    iovec remote{reinterpret_cast<void *>(std::uintptr_t{address}), size};
    ++m_memoryCalls;
    return process_vm_writev(m_pid, &local, 1, &remote, 1, 0) == static_cast<ssize_t>(size);
}

std::optional<std::uint32_t> LinuxMemory::moduleBase()
{
    if (m_pid == 0)
        return std::nullopt;
    // Asked at every refresh; the image stays where it was loaded for as long as the process
    // keeps the window we know, and the kernel's text of thousands of mappings is dear.
    if (m_baseKnown)
        return m_base;
    std::ifstream file("/proc/" + std::to_string(m_pid) + "/maps");
    if (!file)
        return std::nullopt;
    std::ostringstream maps;
    maps << file.rdbuf();
    m_base = executableBase(maps.str());
    m_baseKnown = true;
    return m_base;
}

std::optional<std::uint32_t> LinuxMemory::executableBase(std::string_view maps)
{
    // Read at every refresh, and a Wine process maps thousands of lines: views into the text,
    // no stream per line.
    const auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    };
    const auto endsWithExe = [](std::string_view path) {
        if (path.size() < 4)
            return false;
        std::string end(path.substr(path.size() - 4));
        std::transform(end.begin(), end.end(), end.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return end == ".exe";
    };
    std::optional<std::uint32_t> lowest;
    while (!maps.empty()) {
        const std::size_t lineEnd = maps.find('\n');
        std::string_view line = maps.substr(0, lineEnd);
        maps.remove_prefix(lineEnd == std::string_view::npos ? maps.size() : lineEnd + 1);
        // start-end perms offset dev inode path; the path may hold spaces of its own.
        const auto word = [&]() {
            while (!line.empty() && isSpace(line.front()))
                line.remove_prefix(1);
            std::size_t size = 0;
            while (size < line.size() && !isSpace(line[size]))
                ++size;
            const std::string_view w = line.substr(0, size);
            line.remove_prefix(size);
            return w;
        };
        const std::string_view range = word();
        word(); // the permissions
        const std::string_view offset = word();
        word();             // the device
        if (word().empty()) // the inode: a line without it is no mapping
            continue;
        while (!line.empty() && isSpace(line.front()))
            line.remove_prefix(1);
        std::string_view path = line;
        // An image whose file was replaced or removed while it runs is still the image.
        constexpr std::string_view deleted = " (deleted)";
        if (path.size() > deleted.size() && path.ends_with(deleted))
            path.remove_suffix(deleted.size());
        const std::size_t dash = range.find('-');
        if (dash == std::string_view::npos || !endsWithExe(path) ||
            offset.find_first_not_of('0') != std::string_view::npos)
            continue;
        const std::string start(range);
        char *end = nullptr;
        const unsigned long long value = std::strtoull(start.c_str(), &end, 16);
        if (end != start.c_str() + dash || value > 0xFFFFFFFFull)
            continue;
        const auto base = static_cast<std::uint32_t>(value);
        if (!lowest || base < *lowest)
            lowest = base;
    }
    return lowest;
}

void LinuxMemory::close()
{
    m_pid = 0;
}

std::unique_ptr<ProcessMemory> ProcessMemory::createPlatform()
{
    return std::make_unique<LinuxMemory>();
}

} // namespace gamelink
