#pragma once

#include "gamelink/GameLink.h"
#include "gamelink/ProcessMemory.h"
#include "session/SnapshotSource.h"

#include <memory>

namespace session {

// The running game, through the one GameLink of a session.
class LinkSource : public SnapshotSource
{
public:
    explicit LinkSource(std::unique_ptr<gamelink::ProcessMemory> memory);

    Reading read() override;
    bool readPlayer(Reading &reading) override;
    gamelink::LinkStatus teleport(const gamelink::MapItem &item) override;

private:
    gamelink::GameLink m_link;
};

} // namespace session
