#include "session/GameSession.h"

#include "session/LinkSource.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <utility>

namespace session {

namespace {

bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Bit for bit, so that an item the game holds at NaN is the same item on the next look. Field by
// field: the flag leaves padding that no one writes.
bool sameItem(const gamelink::MapItem &a, const gamelink::MapItem &b)
{
    return a.kind == b.kind && a.number == b.number && a.locked == b.locked && sameBits(a.x, b.x) &&
           sameBits(a.y, b.y) && sameBits(a.z, b.z) && sameBits(a.heading, b.heading);
}

using Key = std::pair<gamelink::ItemKind, std::int32_t>;

// The collectibles by kind and number; the player item is left out.
std::map<Key, const gamelink::MapItem *> collectibles(const Reading &reading)
{
    std::map<Key, const gamelink::MapItem *> byKey;
    for (const gamelink::MapItem &item : reading.items) {
        if (item.kind != gamelink::ItemKind::CJ)
            byKey.emplace(Key{item.kind, item.number}, &item);
    }
    return byKey;
}

// Item by item the same list, CJ where he was: most looks find that.
bool sameList(const Reading &before, const Reading &after)
{
    if (before.items.size() != after.items.size())
        return false;
    for (std::size_t i = 0; i < after.items.size(); ++i) {
        const gamelink::MapItem &a = before.items[i];
        const gamelink::MapItem &b = after.items[i];
        if ((a.kind == gamelink::ItemKind::CJ) != (b.kind == gamelink::ItemKind::CJ))
            return false;
        if (b.kind != gamelink::ItemKind::CJ && !sameItem(a, b))
            return false;
    }
    return true;
}

// unique says whether before held each collectible's key once, and then says it of after. With
// unique keys the same list changes nothing, and no map of it is needed.
void compareItems(const Reading &before, const Reading &after, Change &change, bool &unique)
{
    if (unique && sameList(before, after))
        return;
    const auto was = collectibles(before);
    const auto now = collectibles(after);
    for (const auto &[key, item] : was) {
        const auto it = now.find(key);
        if (it == now.end() || !sameItem(*it->second, *item))
            change.gone.push_back(*item);
    }
    for (const gamelink::MapItem &item : after.items) {
        if (item.kind == gamelink::ItemKind::CJ)
            continue;
        const auto it = was.find(Key{item.kind, item.number});
        if (it == was.end() || !sameItem(*it->second, item))
            change.come.push_back(item);
    }
    unique = now.size() == std::size_t(std::count_if(after.items.begin(), after.items.end(),
                                                     [](const gamelink::MapItem &item) {
                                                         return item.kind != gamelink::ItemKind::CJ;
                                                     }));
}

bool samePlayer(const Snapshot &a, const Snapshot &b)
{
    if (a.playerKnown() != b.playerKnown())
        return false;
    return !a.playerKnown() || sameItem(a.player(), b.player());
}

// The trail of a look: the one before until a step changes it, then a copy.
class TrailEdit
{
public:
    explicit TrailEdit(const Trail &before) : m_before(before) {}
    const Trail &current() const { return m_copy ? *m_copy : m_before; }
    Trail &edit()
    {
        if (!m_copy)
            m_copy = m_before;
        return *m_copy;
    }
    bool edited() const { return m_copy.has_value(); }

private:
    const Trail &m_before;
    std::optional<Trail> m_copy;
};

// True when the trail took a point.
bool recordPlayer(const Reading &reading, TrailEdit &trail)
{
    // A player not read yet has no place; a line from (0, 0) to him would be a lie.
    if (!reading.playerKnown || reading.items.empty())
        return false;
    const gamelink::GameSituation &situation = reading.situation;
    const Trail &now = trail.current();
    // The link keeps him where he went in or where the scene began; where he comes out is
    // anywhere.
    if (situation.inside() || situation.inCutscene()) {
        if (!now.isEmpty() && !now.breakPending())
            trail.edit().breakLine();
        return false;
    }
    // Paused he does not move, and the line goes on after the pause.
    if (situation.halted())
        return false;
    const gamelink::MapItem &cj = reading.items.front();
    const gamelink::PathPoint p{cj.x, cj.y, cj.z};
    // A point not taken changes the trail only by ending a pending break.
    if (!now.takes(p) && !now.breakPending())
        return false;
    return trail.edit().record(p);
}

} // namespace

GameSession::GameSession(std::unique_ptr<SnapshotSource> source)
    : m_source(std::move(source)), m_latest(std::make_shared<const Snapshot>())
{
}

GameSession::GameSession(std::unique_ptr<gamelink::ProcessMemory> memory)
    : GameSession(std::make_unique<LinkSource>(std::move(memory)))
{
}

SnapshotPtr GameSession::snapshot() const
{
    std::lock_guard lock(m_latestMutex);
    return m_latest;
}

void GameSession::publish(SnapshotPtr snapshot)
{
    std::lock_guard lock(m_latestMutex);
    m_latest = std::move(snapshot);
}

GameSession::Refreshed GameSession::refresh(bool lookForTrail)
{
    const SnapshotPtr before = snapshot();
    auto next = std::make_shared<Snapshot>();
    next->reading = m_source->read();

    Change change;
    const Trail &oldTrail = *before->trail;
    // Most looks leave the trail as it was: it is copied only for a look that changes it.
    TrailEdit trail(oldTrail);
    bool added = false;
    // A save holds one place of CJ's, not a way he went.
    if (!next->reading.found || next->reading.origin.kind == Origin::Kind::Save) {
        if (!oldTrail.isEmpty())
            trail.edit().clear();
    } else if (lookForTrail) {
        added = recordPlayer(next->reading, trail);
    }
    const Trail &now = trail.current();
    change.trail.cleared = m_clearPending || (!oldTrail.isEmpty() && now.isEmpty());
    m_clearPending = false;
    if (added) {
        change.trail.added = 1;
        change.trail.dropped = oldTrail.size() == Trail::capacity ? 1 : 0;
    }
    change.trail.breaks = now.breakPending() != oldTrail.breakPending() ||
                          (added && now.size() > 1 && !now.joinsOlder(0));
    next->trail = trail.edited() && !(now == oldTrail)
                      ? std::make_shared<const Trail>(std::move(trail.edit()))
                      : before->trail;

    compareItems(before->reading, next->reading, change, m_uniqueKeys);
    change.link = next->reading.found != before->reading.found ||
                  next->reading.status != before->reading.status ||
                  next->reading.release != before->reading.release ||
                  !(next->reading.origin == before->reading.origin);
    return settle(before, std::move(next), std::move(change));
}

GameSession::Refreshed GameSession::refreshPlayer()
{
    const SnapshotPtr before = snapshot();
    auto next = std::make_shared<Snapshot>();
    next->reading = before->reading;
    if (!before->found() || !m_source->readPlayer(next->reading))
        return refresh(false);
    next->trail = before->trail;
    Change change;
    change.trail.cleared = m_clearPending;
    m_clearPending = false;
    return settle(before, std::move(next), std::move(change));
}

GameSession::Refreshed GameSession::settle(const SnapshotPtr &before,
                                           std::shared_ptr<Snapshot> next, Change change)
{
    change.player = !samePlayer(*next, *before);
    change.situation = !(next->reading.situation == before->reading.situation);
    next->seq = change.empty() ? before->seq : before->seq + 1;
    change.seq = next->seq;
    publish(next);
    return {std::move(next), std::move(change)};
}

void GameSession::clearTrail()
{
    const SnapshotPtr before = snapshot();
    if (before->trail->isEmpty())
        return;
    auto next = std::make_shared<Snapshot>(*before);
    next->trail = std::make_shared<const Trail>();
    next->seq = before->seq + 1;
    m_clearPending = true;
    publish(std::move(next));
}

gamelink::LinkStatus GameSession::refusal(const gamelink::GameSituation &situation)
{
    if (situation.inside())
        return gamelink::LinkStatus::PlayerInside;
    if (situation.halted())
        return gamelink::LinkStatus::GamePaused;
    if (situation.inCutscene())
        return gamelink::LinkStatus::CutsceneRunning;
    return gamelink::LinkStatus::Ok;
}

bool GameSession::isRefusal(gamelink::LinkStatus status)
{
    return status == gamelink::LinkStatus::PlayerInside ||
           status == gamelink::LinkStatus::FromSave || status == gamelink::LinkStatus::GamePaused ||
           status == gamelink::LinkStatus::CutsceneRunning;
}

GameSession::Teleported GameSession::teleport(const gamelink::MapItem &item)
{
    // A save is no game to move CJ in.
    if (snapshot()->origin().kind == Origin::Kind::Save)
        return {TeleportOutcome::Refused, gamelink::LinkStatus::FromSave};
    // The game would put him in the void or fight its script.
    if (const gamelink::LinkStatus why = refusal(snapshot()->situation());
        why != gamelink::LinkStatus::Ok)
        return {TeleportOutcome::Refused, why};
    if (item.kind == gamelink::ItemKind::CJ)
        return {TeleportOutcome::Refused, gamelink::LinkStatus::Ok};
    const gamelink::LinkStatus status = m_source->teleport(item);
    if (status == gamelink::LinkStatus::Ok)
        return {TeleportOutcome::Done, status};
    return {isRefusal(status) ? TeleportOutcome::Refused : TeleportOutcome::Failed, status};
}

} // namespace session
