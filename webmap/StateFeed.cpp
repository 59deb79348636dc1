#include "webmap/StateFeed.h"

#include "gamelink/GameLayout.h"
#include "gamelink/ItemKind.h"
#include "gamelink/ItemText.h"
#include "gamelink/TextTable.h"

#include <cmath>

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

} // namespace

StateFeed::StateFeed(std::unique_ptr<gamelink::ProcessMemory> memory) : m_link(std::move(memory))
{
    m_json = build().dump();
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

bool StateFeed::tick()
{
    m_found = m_link.refresh();
    if (m_found)
        recordPlayer();
    else
        m_trail.clear();
    std::string next = build().dump();
    if (next == m_json)
        return false;
    m_json = std::move(next);
    return true;
}

void StateFeed::recordPlayer()
{
    // A player not read yet has no place; a trail from (0, 0) to him would be a lie.
    if (!m_link.playerKnown())
        return;
    const gamelink::PathPoint p = m_link.playerPosition();
    if (!m_trail.empty() && !gamelink::TrailRule::farEnough(m_trail.front(), p))
        return;
    m_trail.push_front(p);
    if (m_trail.size() > gamelink::TrailRule::capacity)
        m_trail.pop_back();
}

nlohmann::json StateFeed::build() const
{
    nlohmann::json state;
    state["status"] = statusName(m_found ? gamelink::LinkStatus::Ok : m_link.status());
    state["statusText"] = m_found
                              ? std::string()
                              : gamelink::ItemText::linkProblem(m_link.status(), m_link.release());
    state["release"] = gamelink::releaseName(m_link.release());

    const auto &items = m_link.items();
    if (m_found && m_link.playerKnown() && !items.empty()) {
        const gamelink::MapItem &cj = items.front();
        state["player"] = {{"x", world(cj.x)},
                           {"y", world(cj.y)},
                           {"z", world(cj.z)},
                           {"title", gamelink::ItemText::title(cj)}};
    } else {
        state["player"] = nullptr;
    }

    nlohmann::json trail = nlohmann::json::array();
    for (const gamelink::PathPoint &p : m_trail)
        trail.push_back({world(p.x), world(p.y)});
    state["trail"] = std::move(trail);

    nlohmann::json list = nlohmann::json::array();
    for (const gamelink::MapItem &item : items) {
        if (item.kind == static_cast<std::int32_t>(gamelink::ItemKind::CJ))
            continue;
        list.push_back({{"kind", gamelink::TextTable::kindName(static_cast<int>(item.kind))},
                        {"number", item.number},
                        {"x", world(item.x)},
                        {"y", world(item.y)},
                        {"z", world(item.z)},
                        {"title", gamelink::ItemText::title(item)}});
    }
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
    if (!m_link.teleport(target))
        return {TeleportOutcome::Failed,
                gamelink::ItemText::teleportFailed(m_link.status(), m_link.release())};
    return {TeleportOutcome::Done, gamelink::ItemText::title(target)};
}

} // namespace webmap
