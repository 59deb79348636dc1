#pragma once

#include "gamelink/LinkStatus.h"
#include "gamelink/MapItem.h"
#include "gamelink/ProcessMemory.h"
#include "session/Change.h"
#include "session/Snapshot.h"
#include "session/SnapshotSource.h"

#include <memory>
#include <mutex>

namespace session {

// The one game a program looks at: it owns the source (the game link, or later a save) and the
// one trail, and is the only caller of the source's read and teleport. Every view draws from its
// snapshots. refresh and teleport run on one thread at a time; snapshot may be taken from any.
class GameSession
{
public:
    explicit GameSession(std::unique_ptr<SnapshotSource> source);
    // The running game through a GameLink on this memory provider.
    explicit GameSession(std::unique_ptr<gamelink::ProcessMemory> memory =
                             gamelink::ProcessMemory::createPlatform());
    GameSession(const GameSession &) = delete;
    GameSession &operator=(const GameSession &) = delete;

    struct Refreshed
    {
        SnapshotPtr snapshot;
        Change change;
    };
    // One look at the source. With lookForTrail the trail takes the player when he is playing
    // and has moved far enough (gamelink::TrailRule); indoors and in a cutscene its line breaks.
    // A source not found empties it.
    Refreshed refresh(bool lookForTrail = true);
    // A quick look between two refreshes: only the player and the situation's words that move
    // with him are read (SnapshotSource::readPlayer); the items, the counts and the trail stay
    // the newest snapshot's. Where the source cannot, a whole refresh that takes no trail point.
    Refreshed refreshPlayer();
    // The newest snapshot.
    SnapshotPtr snapshot() const;

    // Empties the trail at once: the newest snapshot holds none, and the next refresh's change
    // says it was cleared.
    void clearTrail();

    enum class TeleportOutcome { Done, Refused, Failed };
    struct Teleported
    {
        TeleportOutcome outcome = TeleportOutcome::Failed;
        // Ok when done; the situation that forbids it when refused; else why it failed.
        gamelink::LinkStatus status = gamelink::LinkStatus::NotRunning;
    };
    // Moves CJ to the item. Refused, writing nothing, while the newest snapshot finds CJ inside,
    // the game paused or a cutscene running (and the source checks again as it writes), and
    // for CJ's own item.
    Teleported teleport(const gamelink::MapItem &item);
    // Why the situation forbids a teleport: PlayerInside, GamePaused, CutsceneRunning, or Ok.
    static gamelink::LinkStatus refusal(const gamelink::GameSituation &situation);
    static bool isRefusal(gamelink::LinkStatus status);

private:
    void publish(SnapshotPtr snapshot);
    // A look's last step: what changed of CJ and the situation, the number, the newest snapshot.
    Refreshed settle(const SnapshotPtr &before, std::shared_ptr<Snapshot> next, Change change);

    std::unique_ptr<SnapshotSource> m_source;
    mutable std::mutex m_latestMutex;
    SnapshotPtr m_latest;
    // Cleared since the last refresh: the next change says so.
    bool m_clearPending = false;
    // The newest snapshot's collectibles hold each kind and number once (as the link lists them).
    bool m_uniqueKeys = true;
};

} // namespace session
