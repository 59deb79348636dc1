#pragma once

#include "gamelink/LinkStatus.h"
#include "gamelink/MapItem.h"
#include "session/Reading.h"

namespace session {

// What a GameSession reads from: the running game through its link, or a save file. Read and
// teleport are called from one thread at a time.
class SnapshotSource
{
public:
    virtual ~SnapshotSource() = default;

    virtual Reading read() = 0;
    // A quick look between two reads: the player and the situation's words that move with him,
    // written into the newest reading. False, leaving it alone, where the source has no such
    // look or it failed; the caller then reads whole.
    virtual bool readPlayer(Reading &reading)
    {
        (void)reading;
        return false;
    }
    // Moves CJ to the item; Ok when done, else why not. A source that cannot write says so
    // with its own status.
    virtual gamelink::LinkStatus teleport(const gamelink::MapItem &item) = 0;
};

} // namespace session
