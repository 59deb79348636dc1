#include "webmap/StateFeed.h"

#include "gamelink/GameLayout.h"
#include "gamelink/ItemKind.h"
#include "gamelink/ItemText.h"
#include "gamelink/TextTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <utility>

namespace webmap {

namespace {

// World units to the hundredth; a position the game holds as NaN or infinity becomes null.
nlohmann::json world(float mapUnits)
{
    const double w = static_cast<double>(mapUnits) * gamelink::layout::worldPerMap;
    if (!std::isfinite(w))
        return nullptr;
    return std::round(w * 100.0) / 100.0;
}

bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Bit for bit, so that an item the game holds at NaN is the same item on the next tick. Field by
// field: the flag leaves padding that no one writes.
bool sameItem(const gamelink::MapItem &a, const gamelink::MapItem &b)
{
    return a.kind == b.kind && a.mask == b.mask && a.number == b.number && a.locked == b.locked &&
           sameBits(a.x, b.x) && sameBits(a.y, b.y) && sameBits(a.z, b.z) &&
           sameBits(a.heading, b.heading);
}

bool sameItems(const std::vector<gamelink::MapItem> &a, const std::vector<gamelink::MapItem> &b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), sameItem);
}

// A compass bearing to the whole degree, in [0, 360): finer than any page draws it, and coarse
// enough that a camera at rest sends no change.
nlohmann::json bearing(const std::optional<double> &degrees)
{
    if (!degrees || !std::isfinite(*degrees))
        return nullptr;
    const double whole = std::round(*degrees);
    return whole >= 360.0 ? whole - 360.0 : whole;
}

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
    if (s.halted())
        return true;
    if (!s.paused || !s.menu)
        return nullptr;
    return false;
}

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

} // namespace

StateFeed::StateFeed(std::unique_ptr<gamelink::ProcessMemory> memory)
    : m_link(std::move(memory)), m_fields(fields())
{
}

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
    case LinkStatus::NotRunning:
    case LinkStatus::PlayerUnreadable:
    case LinkStatus::WriteFailed:
        break;
    }
    return "not running";
}

int StateFeed::collectibleKind(std::string_view name)
{
    for (int kind = 1; kind < gamelink::itemKindCount; ++kind) {
        if (gamelink::TextTable::kindName(kind) == name)
            return kind;
    }
    return -1;
}

bool StateFeed::tick(bool lookForTrail)
{
    m_found = m_link.refresh();
    TrailChange trail;
    if (!m_found) {
        trail.cleared = !m_trail.empty();
        m_trail.clear();
    } else if (lookForTrail) {
        recordPlayer(trail);
    }

    nlohmann::json change = nlohmann::json::object();
    nlohmann::json now = fields();
    for (auto &[name, value] : now.items()) {
        if (!m_fields.contains(name) || m_fields[name] != value)
            change[name] = value;
    }
    if (trail.cleared || trail.added || trail.dropped) {
        nlohmann::json t = nlohmann::json::object();
        if (trail.cleared)
            t["clear"] = true;
        if (trail.dropped)
            t["drop"] = trail.dropped;
        if (trail.added) {
            nlohmann::json add = nlohmann::json::array();
            for (std::size_t i = 0; i < trail.added; ++i)
                add.push_back(pointJson(m_trail[i]));
            t["add"] = std::move(add);
        }
        change["trail"] = std::move(t);
    }
    std::vector<gamelink::MapItem> items = collectibles();
    if (!sameItems(items, m_items)) {
        change["items"] = itemChange(items);
        m_items = std::move(items);
    }
    if (change.empty())
        return false;

    m_fields = std::move(now);
    ++m_seq;
    m_whole.clear();
    // The counters first, so that a reader of the text sees at once what it applies to.
    nlohmann::json message = {{"v", formVersion}, {"seq", m_seq}};
    message.update(change);
    m_change = message.dump();
    m_changeObject = std::move(message);
    return true;
}

void StateFeed::recordPlayer(TrailChange &change)
{
    // A player not read yet has no place; a trail from (0, 0) to him would be a lie. Indoors,
    // paused or in a cutscene the place is not where he walks: the link holds it at the door or
    // where the scene began, and the trail waits there.
    if (!m_link.playerKnown() || !m_link.situation().playing())
        return;
    const gamelink::PathPoint p = m_link.playerPosition();
    if (!m_trail.empty() && !gamelink::TrailRule::farEnough(m_trail.front(), p))
        return;
    m_trail.push_front(p);
    ++change.added;
    if (m_trail.size() > gamelink::TrailRule::capacity) {
        m_trail.pop_back();
        ++change.dropped;
    }
}

nlohmann::json StateFeed::fields() const
{
    nlohmann::json state = nlohmann::json::object();
    state["status"] = statusName(m_found ? gamelink::LinkStatus::Ok : m_link.status());
    state["statusText"] = m_found
                              ? std::string()
                              : gamelink::ItemText::linkProblem(m_link.status(), m_link.release());
    state["release"] = gamelink::releaseName(m_link.release());

    const auto &items = m_link.items();
    const gamelink::GameSituation &situation = m_link.situation();
    if (m_found && m_link.playerKnown() && !items.empty()) {
        const gamelink::MapItem &cj = items.front();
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
    return state;
}

std::vector<gamelink::MapItem> StateFeed::collectibles() const
{
    std::vector<gamelink::MapItem> list;
    list.reserve(m_link.items().size());
    for (const gamelink::MapItem &item : m_link.items()) {
        if (item.kind != static_cast<std::int32_t>(gamelink::ItemKind::CJ))
            list.push_back(item);
    }
    return list;
}

nlohmann::json StateFeed::itemJson(const gamelink::MapItem &item)
{
    nlohmann::json json = {{"kind", gamelink::TextTable::kindName(static_cast<int>(item.kind))},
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
    return nlohmann::json::array({world(p.x), world(p.y)});
}

nlohmann::json StateFeed::itemChange(const std::vector<gamelink::MapItem> &now) const
{
    using Key = std::pair<std::int32_t, std::int32_t>;
    std::map<Key, const gamelink::MapItem *> before;
    for (const gamelink::MapItem &item : m_items)
        before.emplace(Key{item.kind, item.number}, &item);
    std::map<Key, const gamelink::MapItem *> after;
    for (const gamelink::MapItem &item : now)
        after.emplace(Key{item.kind, item.number}, &item);

    nlohmann::json gone = nlohmann::json::object();
    for (const auto &[key, item] : before) {
        const auto it = after.find(key);
        if (it == after.end() || !sameItem(*it->second, *item))
            gone[std::string(gamelink::TextTable::kindName(key.first))].push_back(key.second);
    }
    nlohmann::json come = nlohmann::json::array();
    for (const gamelink::MapItem &item : now) {
        const auto it = before.find(Key{item.kind, item.number});
        if (it == before.end() || !sameItem(*it->second, item))
            come.push_back(itemJson(item));
    }
    nlohmann::json change = nlohmann::json::object();
    if (!gone.empty())
        change["gone"] = std::move(gone);
    if (!come.empty())
        change["come"] = std::move(come);
    return change;
}

const std::string &StateFeed::json() const
{
    if (m_whole.empty())
        m_whole = whole().dump();
    return m_whole;
}

nlohmann::json StateFeed::whole() const
{
    nlohmann::json state = {{"v", formVersion}, {"seq", m_seq}, {"full", true}};
    state.update(m_fields);
    nlohmann::json trail = nlohmann::json::array();
    for (const gamelink::PathPoint &p : m_trail)
        trail.push_back(pointJson(p));
    state["trail"] = std::move(trail);
    nlohmann::json list = nlohmann::json::array();
    for (const gamelink::MapItem &item : m_items)
        list.push_back(itemJson(item));
    state["items"] = std::move(list);
    return state;
}

StateFeed::TeleportResult StateFeed::teleport(std::string_view kind, int number)
{
    const int wanted = collectibleKind(kind);
    if (!m_link.refresh()) {
        if (wanted < 0)
            return {TeleportOutcome::UnknownItem, {}};
        return {TeleportOutcome::Failed,
                gamelink::ItemText::teleportFailed(m_link.status(), m_link.release())};
    }
    // A copy: the teleport's own attach may not keep the list.
    gamelink::MapItem target;
    bool found = false;
    for (const gamelink::MapItem &item : m_link.items()) {
        if (item.kind == wanted && item.number == number) {
            target = item;
            found = true;
            break;
        }
    }
    if (!found)
        return {TeleportOutcome::UnknownItem, {}};
    if (!m_link.teleport(target)) {
        // The game's situation forbids it: the desktop's words after the item's title.
        const std::string refusal = gamelink::ItemText::teleportRefusal(m_link.status());
        if (!refusal.empty())
            return {TeleportOutcome::Refused, gamelink::ItemText::title(target) + "; " + refusal};
        return {TeleportOutcome::Failed,
                gamelink::ItemText::teleportFailed(m_link.status(), m_link.release())};
    }
    return {TeleportOutcome::Done, gamelink::ItemText::title(target)};
}

} // namespace webmap
