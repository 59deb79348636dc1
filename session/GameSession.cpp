#include "session/GameSession.h"

#include "session/LinkSource.h"

#include <cstring>
#include <map>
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

void compareItems(const Reading &before, const Reading &after, Change &change)
{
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
}

bool samePlayer(const Snapshot &a, const Snapshot &b)
{
    if (a.playerKnown() != b.playerKnown())
        return false;
    return !a.playerKnown() || sameItem(a.player(), b.player());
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
    Trail trail = oldTrail;
    bool added = false;
    // A save holds one place of CJ's, not a way he went.
    if (!next->reading.found || next->reading.origin.kind == Origin::Kind::Save)
        trail.clear();
    else if (lookForTrail)
        added = recordPlayer(next->reading, trail);
    change.trail.cleared = m_clearPending || (!oldTrail.isEmpty() && trail.isEmpty());
    m_clearPending = false;
    if (added) {
        change.trail.added = 1;
        change.trail.dropped = oldTrail.size() == Trail::capacity ? 1 : 0;
    }
    change.trail.breaks = trail.breakPending() != oldTrail.breakPending() ||
                          (added && trail.size() > 1 && !trail.joinsOlder(0));
    next->trail =
        trail == oldTrail ? before->trail : std::make_shared<const Trail>(std::move(trail));

    compareItems(before->reading, next->reading, change);
    change.link = next->reading.found != before->reading.found ||
                  next->reading.status != before->reading.status ||
                  next->reading.release != before->reading.release ||
                  !(next->reading.origin == before->reading.origin);
    change.player = !samePlayer(*next, *before);
    change.situation = !(next->reading.situation == before->reading.situation);
    next->seq = change.empty() ? before->seq : before->seq + 1;
    change.seq = next->seq;
    publish(next);
    return {std::move(next), std::move(change)};
}

bool GameSession::recordPlayer(const Reading &reading, Trail &trail)
{
    // A player not read yet has no place; a line from (0, 0) to him would be a lie.
    if (!reading.playerKnown || reading.items.empty())
        return false;
    const gamelink::GameSituation &situation = reading.situation;
    // The link keeps him where he went in or where the scene began; where he comes out is
    // anywhere.
    if (situation.inside() || situation.inCutscene()) {
        trail.breakLine();
        return false;
    }
    // Paused he does not move, and the line goes on after the pause.
    if (situation.halted())
        return false;
    const gamelink::MapItem &cj = reading.items.front();
    return trail.record({cj.x, cj.y, cj.z});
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
