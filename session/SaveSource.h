#pragma once

#include "gamesave/SaveReader.h"
#include "gamesave/SaveWatcher.h"
#include "session/SnapshotSource.h"

#include <filesystem>
#include <string>

namespace session {

// A save the game wrote, as a source of the same snapshots as the running game: the items left
// with their places, CJ where the camera stood when the game saved outdoors, the game's counts
// and its city stat. It follows the file (or the folder's newest save) as the game saves again,
// and never writes.
class SaveSource : public SnapshotSource
{
public:
    explicit SaveSource(std::filesystem::path fileOrFolder);

    Reading read() override;
    // Nothing to write to: FromSave.
    gamelink::LinkStatus teleport(const gamelink::MapItem &item) override;

    // The reading of a save's result, for the file shown.
    static Reading reading(const gamesave::SaveReader::Result &result,
                           const std::filesystem::path &file);

private:
    gamesave::SaveWatcher m_watcher;
    bool m_first = true;
};

} // namespace session
