/*
 * Turns a /live client's query into LiveOptions. It splits the query on '&', splits each pair at
 * its first '=', percent-decodes both halves and acts on the four known names. Unknown names are
 * skipped. A bad escape, a repeated known name, an empty or unknown kind, or a flag other than 0
 * or 1 fails the whole parse, with a short reason left in error.
 */
#include "webmap/LiveOptions.h"

#include "webmap/StateFeed.h"

#include <algorithm>
#include <cctype>

namespace webmap {

namespace {

// Gives 0 to 15 for a hex digit of either case and -1 for anything else, which decoded takes as a
// bad escape.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower >= 'a' && lower <= 'f')
        return lower - 'a' + 10;
    return -1;
}

// A browser's URLSearchParams writes the comma as %2C and a space as '+'.
std::optional<std::string> decoded(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] != '%') {
            out += text[i];
        } else {
            // A '%' needs two hex digits after it, so "%2" at the end or "%zz" fails the query
            // instead of passing through as text; "%2C" gives 2*16+12 = 44, a comma.
            const int high = i + 1 < text.size() ? hexDigit(text[i + 1]) : -1;
            const int low = i + 2 < text.size() ? hexDigit(text[i + 2]) : -1;
            if (high < 0 || low < 0)
                return std::nullopt;
            out += static_cast<char>(high * 16 + low);
            // Skips the two digits just consumed.
            i += 2;
        }
    }
    return out;
}

// Said back in short, and only as printable ASCII: the answer is no place for the client's
// whole text, nor for its line breaks and control bytes.
std::string shown(std::string_view text)
{
    std::string out(text.substr(0, 20));
    for (char &c : out) {
        // Where char is signed, bytes above 0x7e are negative, so they also fall under c < 0x20
        // and are replaced.
        if (c < 0x20 || c > 0x7e)
            c = '?';
    }
    return out;
}

std::optional<bool> onOff(std::string_view value)
{
    if (value == "1")
        return true;
    if (value == "0")
        return false;
    return std::nullopt;
}

} // namespace

std::optional<LiveOptions> LiveOptions::parse(std::string_view query, std::string &error)
{
    LiveOptions options;
    bool seenKinds = false;
    bool seenRoute = false;
    bool seenCue = false;
    bool seenEdits = false;
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        // For the last pair amp is npos, so substr takes the rest and the emptied query ends the
        // loop.
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (pair.empty())
            continue;
        const std::size_t eq = pair.find('=');
        const std::optional<std::string> name = decoded(pair.substr(0, eq));
        // A pair without '=' gets an empty value: a bare "route" then fails onOff, and a bare
        // "kinds" hides every kind.
        const std::optional<std::string> value =
            decoded(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
        if (!name || !value) {
            error = "bad escape in the query";
            return std::nullopt;
        }
        // Each known name has its own seen flag, so a second appearance is refused even when it
        // repeats the same value.
        bool *seen = *name == "kinds"   ? &seenKinds
                     : *name == "route" ? &seenRoute
                     : *name == "cue"   ? &seenCue
                     : *name == "edits" ? &seenEdits
                                        : nullptr;
        if (seen == nullptr)
            continue;
        if (*seen) {
            error = *name + " given twice";
            return std::nullopt;
        }
        *seen = true;
        if (*name == "kinds") {
            options.kinds = {};
            // An empty list hides every kind; an empty name inside one, at either end or between
            // two commas, is a fault of the client's, refused alike wherever it stands.
            const std::string_view list = *value;
            // Running while at <= size lets a trailing comma yield one last empty kind: in "tag,"
            // at becomes 4, comma is min(npos, 4) = 4, and the empty name is refused.
            for (std::size_t at = 0; !list.empty() && at <= list.size();) {
                const std::size_t comma = std::min(list.find(',', at), list.size());
                const std::string_view kind = list.substr(at, comma - at);
                at = comma + 1;
                if (kind.empty()) {
                    error = "empty kind name";
                    return std::nullopt;
                }
                const int k = StateFeed::collectibleKind(kind);
                if (k < 0) {
                    error = "unknown kind: " + shown(kind);
                    return std::nullopt;
                }
                options.kinds = options.kinds.with(static_cast<gamelink::ItemKind>(k));
            }
            continue;
        }
        const std::optional<bool> on = onOff(*value);
        if (!on) {
            error = *name + " takes 0 or 1";
            return std::nullopt;
        }
        (*name == "route" ? options.route : *name == "cue" ? options.cue : options.edits) = *on;
    }
    return options;
}

} // namespace webmap
