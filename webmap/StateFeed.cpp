/*
 * Turns the session's snapshots into the page's JSON messages. fields() builds the members that
 * are replaced as a whole. announce() compares them with m_fields, the values last sent, and adds
 * the change's trail and item steps. When anything differs, it moves m_seq on, stores the change
 * message and empties the cached whole state, so json() rebuilds it from whole() when next asked.
 * take() and setDisplaySilent() are the two ways in, and both end in announce(); teleport() reads
 * its own fresh snapshot and maps the session's outcome into a TeleportResult with the desktop's
 * texts.
 */
#include "webmap/StateFeed.h"

#include "gamelink/ItemKind.h"
#include "gamelink/ItemText.h"
#include "gamelink/TextTable.h"
#include "gamesave/SaveText.h"
#include "session/OriginText.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <utility>

namespace webmap {

namespace {

// World units to the hundredth; a position the game holds as NaN or infinity becomes null.
nlohmann::json world(float units)
{
    // Widened to double first, so the hundredths come from the float's exact value: 20.004f
    // becomes about 2000.4, rounds to 2000 and gives 20.
    const double w = static_cast<double>(units);
    if (!std::isfinite(w))
        return nullptr;
    // std::round takes halves away from zero, so the result is the nearest hundredth as a double,
    // such as 1488.5 or -1000.
    return std::round(w * 100.0) / 100.0;
}

// A compass bearing to the whole degree, in [0, 360): finer than any page draws it, and coarse
// enough that a camera at rest sends no change.
nlohmann::json bearing(const std::optional<double> &degrees)
{
    // An empty optional, NaN and infinity all give null, which the page reads as a bearing it does
    // not know.
    if (!degrees || !std::isfinite(*degrees))
        return nullptr;
    const double whole = std::round(*degrees);
    // A value such as 359.6 rounds to 360 and folds to 0, so north has one value only.
    return whole >= 360.0 ? whole - 360.0 : whole;
}

// Unwraps an optional into its value or null, so an unread game member reaches the page as null
// rather than as a default.
template <class T> nlohmann::json known(const std::optional<T> &value)
{
    if (!value)
        return nullptr;
    return *value;
}

// Paused for the page is the desktop's halted: the timer's pause or the menu. Known false only
// when both are known.
nlohmann::json halted(const gamelink::GameSituation &s)
{
    // A known halt answers true at once, before either flag is checked for being known.
    if (s.halted())
        return true;
    // Not halted is claimed only when both optionals hold a value; one unread flag makes the
    // answer null.
    if (!s.paused || !s.menu)
        return nullptr;
    return false;
}

// Builds the "game" object. Progress is the one member rounded here, to the tenth: 12.34 becomes
// 123.4, rounds to 123 and gives 12.3. Like the others, it is null when unread or not finite.
nlohmann::json gameJson(const gamelink::GameSituation &s)
{
    nlohmann::json progress = nullptr;
    if (s.progress && std::isfinite(*s.progress))
        progress = std::round(*s.progress * 10.0) / 10.0;
    return {{"area", known(s.area)},
            {"paused", halted(s)},
            {"cutscene", known(s.cutscene)},
            {"cities", known(s.cities)},
            {"progress", std::move(progress)}};
}

// Where the state comes from: the running game, or a save by its file and local time of saving.
nlohmann::json sourceJson(const session::Origin &origin)
{
    // Any kind other than Save is reported as the running game, with no further members.
    if (origin.kind != session::Origin::Kind::Save)
        return {{"kind", "game"}};
    // For a save, "saved" is always present, and it is null when the time of saving is unknown.
    nlohmann::json source = {{"kind", "save"}, {"file", origin.file}};
    source["saved"] =
        origin.saved
            ? nlohmann::json(gamesave::SaveText::iso(gamesave::SaveText::local(*origin.saved)))
            : nlohmann::json(nullptr);
    return source;
}

} // namespace

// Members are built in declaration order, so fields() runs with m_snapshot already holding the
// session's first snapshot and m_displaySilent false. The first whole state therefore has seq 0.
StateFeed::StateFeed(std::unique_ptr<gamelink::ProcessMemory> memory)
    : m_session(std::move(memory)), m_snapshot(m_session.snapshot()), m_fields(fields())
{
}

// The same as the other constructor, given a ready snapshot source instead of process memory.
StateFeed::StateFeed(std::unique_ptr<session::SnapshotSource> source)
    : m_session(std::move(source)), m_snapshot(m_session.snapshot()), m_fields(fields())
{
}

// Maps a link status to the word the page matches. NotRunning, PlayerUnreadable, WriteFailed and
// any value outside the listed cases fall through to "not running".
std::string_view StateFeed::statusName(gamelink::LinkStatus status)
{
    using gamelink::LinkStatus;
    switch (status) {
    case LinkStatus::Ok:
        return "ok";
    case LinkStatus::AccessDenied:
        return "access refused";
    case LinkStatus::UnsupportedRelease:
        return "unsupported release";
    case LinkStatus::UnknownProcess:
        return "unknown process";
    case LinkStatus::PlayerInside:
        return "player inside";
    case LinkStatus::GamePaused:
        return "game paused";
    case LinkStatus::CutsceneRunning:
        return "cutscene running";
    case LinkStatus::FromSave:
        return "from save";
    case LinkStatus::SaveUnreadable:
        return "save unreadable";
    case LinkStatus::NotRunning:
    case LinkStatus::PlayerUnreadable:
    case LinkStatus::WriteFailed:
        break;
    }
    return "not running";
}

int StateFeed::collectibleKind(std::string_view name)
{
    // Starts at 1, so kind 0 is never matched and its name yields -1 like an unknown one; the
    // first kind whose name matches wins.
    for (int kind = 1; kind < gamelink::itemKindCount; ++kind) {
        if (gamelink::TextTable::kindName(static_cast<gamelink::ItemKind>(kind)) == name)
            return kind;
    }
    return -1;
}

bool StateFeed::take(session::GameSession::Refreshed refreshed)
{
    // A failed read changes nothing: the old snapshot and the silent flag stay as they were.
    if (!refreshed.snapshot)
        return false;
    m_snapshot = std::move(refreshed.snapshot);
    // Any real refresh ends the display's silence. Remembering that it was silent lets the
    // restored status go out even when the change itself is empty.
    const bool wasSilent = m_displaySilent;
    m_displaySilent = false;
    // Nothing new and no silence to undo, so fields() and the comparison are skipped entirely.
    if (refreshed.change.empty() && !wasSilent)
        return false;
    return announce(&refreshed.change);
}

bool StateFeed::setDisplaySilent(bool silent)
{
    // Setting the same value twice announces nothing. Otherwise the fields are compared with no
    // trail or item steps, so only status and statusText can differ.
    if (silent == m_displaySilent)
        return false;
    m_displaySilent = silent;
    return announce(nullptr);
}

bool StateFeed::announce(const session::Change *seen)
{
    nlohmann::json change = nlohmann::json::object();
    nlohmann::json now = fields();
    // Each top-level field is compared by JSON equality with the value last sent, and a field new
    // since then is sent too. Because of the rounding in world() and bearing(), a drift under a
    // hundredth or half a degree compares equal and sends nothing.
    for (auto &[name, value] : now.items()) {
        if (!m_fields.contains(name) || m_fields[name] != value)
            change[name] = value;
    }
    if (seen) {
        // The trail goes in only when at least one of clear, drop or add is set, so an idle trail
        // adds no member.
        if (nlohmann::json trail = trailChange(seen->trail); !trail.empty())
            change["trail"] = std::move(trail);
        if (seen->items())
            change["items"] = itemChange(*seen);
    }
    // Nothing differs: seq, m_change, the cached whole state and m_fields are all left as they
    // were.
    if (change.empty())
        return false;

    // m_fields is replaced only here, so the next comparison is against exactly what the page last
    // received.
    m_fields = std::move(now);
    ++m_seq;
    // The cached whole text now carries an old seq and old fields; emptying it makes json()
    // rebuild it.
    m_whole.clear();
    // The counters first, so that a reader of the text sees at once what it applies to.
    nlohmann::json message = {{"v", formVersion}, {"seq", m_seq}};
    // No field name is "v" or "seq", so merging the change never overwrites the counters.
    message.update(change);
    // Kept both as dumped text and as the object; both stay until the next announce that returns
    // true.
    m_change = message.dump();
    m_changeObject = std::move(message);
    return true;
}

nlohmann::json StateFeed::trailChange(const session::Change::TrailSteps &steps) const
{
    nlohmann::json t = nlohmann::json::object();
    if (steps.cleared)
        t["clear"] = true;
    // drop is the count of oldest points to remove, sent only when nonzero.
    if (steps.dropped)
        t["drop"] = steps.dropped;
    if (steps.added) {
        // Added points are the newest ones, which the trail holds first, so its first steps.added
        // entries are sent: added 2 sends points[0] and points[1]. The size bound stops at the
        // trail's end if it holds fewer.
        const auto &points = m_snapshot->trail->points();
        nlohmann::json add = nlohmann::json::array();
        for (std::size_t i = 0; i < steps.added && i < points.size(); ++i)
            add.push_back(pointJson(points[i]));
        t["add"] = std::move(add);
    }
    return t;
}

nlohmann::json StateFeed::fields() const
{
    nlohmann::json state = nlohmann::json::object();
    const session::Snapshot &shot = *m_snapshot;
    // A found game always reads "ok", whatever status the snapshot carries.
    state["status"] = statusName(shot.found() ? gamelink::LinkStatus::Ok : shot.status());
    const std::optional<std::string> fromSave = session::OriginText::status(shot.reading);
    // The origin's text for a save comes first. Otherwise a found game gets empty text, and a game
    // not found gets the desktop's explanation of its status and release.
    state["statusText"] = fromSave ? *fromSave
                          : shot.found()
                              ? std::string()
                              : gamelink::ItemText::linkProblem(shot.status(), shot.release());
    // Runs after the status is set, so these two overwrite it, while every other field still shows
    // the last reading.
    if (m_displaySilent) {
        // What was read last stands, and the page says why it does not move.
        state["status"] = "display not answering";
        state["statusText"] = "the display is not answering";
    }
    state["release"] = gamelink::releaseName(shot.release());
    state["source"] = sourceJson(shot.origin());
    nlohmann::json unplaced = nlohmann::json::object();
    // Only kinds with a nonzero count enter, keyed by kind name, so with none left the member is
    // {}. Kind 0 is skipped as in collectibleKind.
    for (int kind = 1; kind < gamelink::itemKindCount; ++kind) {
        if (const std::int32_t count = shot.reading.unplaced[static_cast<std::size_t>(kind)])
            unplaced[std::string(
                gamelink::TextTable::kindName(static_cast<gamelink::ItemKind>(kind)))] = count;
    }
    state["unplaced"] = std::move(unplaced);

    const gamelink::GameSituation &situation = shot.situation();
    // Without a known player the member is a single null, not an object of nulls.
    if (shot.playerKnown()) {
        const gamelink::MapItem &cj = shot.player();
        state["player"] = {{"x", world(cj.x)},
                           {"y", world(cj.y)},
                           {"z", world(cj.z)},
                           {"title", gamelink::ItemText::title(cj)},
                           {"heading", bearing(situation.heading)},
                           {"view", bearing(situation.view)},
                           {"inside", situation.inside()}};
    } else {
        state["player"] = nullptr;
    }
    state["game"] = gameJson(situation);
    const session::Trail &trail = *shot.trail;
    nlohmann::json breaks = nlohmann::json::array();
    // Index 0 marks a break between CJ and the newest point.
    if (trail.breakPending())
        breaks.push_back(0);
    // The i + 1 < size test cannot underflow on an empty trail. A break at i + 1 is recorded when
    // point i does not join the older point i + 1: size 3 with joinsOlder(1) false gives [2].
    for (std::size_t i = 0; i + 1 < trail.size(); ++i) {
        if (!trail.joinsOlder(i))
            breaks.push_back(i + 1);
    }
    state["trailBreaks"] = std::move(breaks);
    return state;
}

nlohmann::json StateFeed::itemJson(const gamelink::MapItem &item)
{
    // Kind by name, number, rounded position and title. CJ is not filtered here: whole() leaves
    // him out, and itemChange passes items as the change holds them.
    nlohmann::json json = {{"kind", gamelink::TextTable::kindName(item.kind)},
                           {"number", item.number},
                           {"x", world(item.x)},
                           {"y", world(item.y)},
                           {"z", world(item.z)},
                           {"title", gamelink::ItemText::title(item)}};
    // Only where it holds: the common item stays as short as before.
    if (item.locked)
        json["locked"] = true;
    return json;
}

nlohmann::json StateFeed::pointJson(const gamelink::PathPoint &p)
{
    // A trail point as a two-member array [x, y], each rounded like any position; z is not sent.
    return nlohmann::json::array({world(p.x), world(p.y)});
}

nlohmann::json StateFeed::itemChange(const session::Change &seen)
{
    nlohmann::json gone = nlohmann::json::object();
    for (const gamelink::MapItem &item : seen.gone)
        gone[std::string(gamelink::TextTable::kindName(item.kind))].push_back(item.number);
    nlohmann::json come = nlohmann::json::array();
    for (const gamelink::MapItem &item : seen.come)
        come.push_back(itemJson(item));
    nlohmann::json change = nlohmann::json::object();
    // Empty halves are left out, so an items step may carry only "gone" or only "come".
    if (!gone.empty())
        change["gone"] = std::move(gone);
    if (!come.empty())
        change["come"] = std::move(come);
    return change;
}

const std::string &StateFeed::json() const
{
    // Built on demand and cached in the mutable m_whole until announce empties it, so clients
    // asking between two changes share one dump.
    if (m_whole.empty())
        m_whole = whole().dump();
    return m_whole;
}

nlohmann::json StateFeed::whole() const
{
    // "full" marks the whole state. The fields follow through update, then the trail and the
    // items, which no change message carries whole.
    nlohmann::json state = {{"v", formVersion}, {"seq", m_seq}, {"full", true}};
    state.update(m_fields);
    nlohmann::json trail = nlohmann::json::array();
    // Every point of the current trail in its own order, newest first.
    for (const gamelink::PathPoint &p : m_snapshot->trail->points())
        trail.push_back(pointJson(p));
    state["trail"] = std::move(trail);
    nlohmann::json list = nlohmann::json::array();
    for (const gamelink::MapItem &item : m_snapshot->items()) {
        // The player travels as "player", so his map item is left out of the list.
        if (item.kind != gamelink::ItemKind::CJ)
            list.push_back(itemJson(item));
    }
    state["items"] = std::move(list);
    return state;
}

StateFeed::TeleportResult StateFeed::teleport(std::string_view kind, int number)
{
    // An unknown kind name gives UnknownItem whether or not the game is found; only a valid kind
    // can lead to Failed.
    const int wanted = collectibleKind(kind);
    // The list as it is now: the item may have been collected since the last tick.
    const session::SnapshotPtr now = m_session.refresh(false).snapshot;
    if (!now->found()) {
        if (wanted < 0)
            return {TeleportOutcome::UnknownItem, {}, now->status()};
        return {TeleportOutcome::Failed,
                gamelink::ItemText::teleportFailed(now->status(), now->release()), now->status()};
    }
    const auto &items = now->items();
    const auto target =
        std::find_if(items.begin(), items.end(), [&](const gamelink::MapItem &item) {
            return static_cast<int>(item.kind) == wanted && item.number == number;
        });
    // An unknown name and an item no longer in the list, such as one collected since the page drew
    // it, both give UnknownItem with empty text.
    if (wanted < 0 || target == items.end())
        return {TeleportOutcome::UnknownItem, {}, now->status()};
    // The session does the situation checks and the write; this only maps its outcome.
    const session::GameSession::Teleported done = m_session.teleport(*target);
    switch (done.outcome) {
    case session::GameSession::TeleportOutcome::Done:
        return {TeleportOutcome::Done, gamelink::ItemText::title(*target), done.status};
    case session::GameSession::TeleportOutcome::Refused:
        // The game's situation forbids it: the desktop's words after the item's title.
        return {TeleportOutcome::Refused,
                gamelink::ItemText::title(*target) + "; " +
                    gamelink::ItemText::teleportRefusal(done.status),
                done.status};
    case session::GameSession::TeleportOutcome::Failed:
        break;
    }
    // Failed, and any outcome outside the switch, gets the failure text for the returned status,
    // with the release of the fresh snapshot.
    return {TeleportOutcome::Failed,
            gamelink::ItemText::teleportFailed(done.status, now->release()), done.status};
}

} // namespace webmap
