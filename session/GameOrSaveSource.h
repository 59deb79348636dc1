#pragma once

#include "gamelink/ProcessMemory.h"
#include "gamesave/SaveWatcher.h"
#include "session/LinkSource.h"
#include "session/SnapshotSource.h"

#include <chrono>
#include <memory>
#include <optional>

namespace session {

// The running game, and while it cannot be read (a release not read live, its memory refused)
// the newest save in the usual folders (gamesave::SaveFinder), so that its player still sees
// what is left. The reading's origin then names the save and why the game is not read.
class GameOrSaveSource : public SnapshotSource
{
public:
    explicit GameOrSaveSource(std::unique_ptr<gamelink::ProcessMemory> memory);

    Reading read() override;
    bool readPlayer(Reading &reading) override;
    gamelink::LinkStatus teleport(const gamelink::MapItem &item) override;

    // Folders are searched again at most this often; the save found is looked at each read.
    static constexpr std::chrono::seconds searchEvery{2};

private:
    LinkSource m_link;
    std::optional<gamesave::SaveWatcher> m_save;
    std::optional<std::chrono::steady_clock::time_point> m_searched;
    bool m_showingSave = false;
};

} // namespace session
