#pragma once

#include "gamelink/MapItem.h"
#include "gamelink/PathPoint.h"
#include "session/Reading.h"
#include "session/Trail.h"

#include <cstdint>
#include <memory>

namespace session {

// What one refresh of a GameSession saw, never changed after it is made, so that any thread may
// hold it for as long as it draws or serves it.
struct Snapshot
{
    // The source's look: status, release, the player first in the items, the situation, and
    // where it came from.
    Reading reading;
    // The trail with its breaks, as the session keeps it; never null.
    std::shared_ptr<const Trail> trail = std::make_shared<const Trail>();
    // Moves on by one with every snapshot that differs from the one before.
    std::uint64_t seq = 0;

    bool found() const { return reading.found; }
    bool playerKnown() const { return reading.found && reading.playerKnown && !items().empty(); }
    const std::vector<gamelink::MapItem> &items() const { return reading.items; }
    const gamelink::GameSituation &situation() const { return reading.situation; }
    gamelink::LinkStatus status() const { return reading.status; }
    gamelink::GameRelease release() const { return reading.release; }
    const Origin &origin() const { return reading.origin; }
    // The player item; only meaningful while playerKnown.
    const gamelink::MapItem &player() const { return reading.items.front(); }
    gamelink::PathPoint playerPosition() const
    {
        if (reading.items.empty())
            return {};
        return {player().x, player().y, player().z};
    }
};

using SnapshotPtr = std::shared_ptr<const Snapshot>;

} // namespace session
