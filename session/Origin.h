#pragma once

#include "gamelink/LinkStatus.h"

#include <chrono>
#include <optional>
#include <string>

namespace session {

// Where a snapshot's reading came from: the running game, or a save file the game wrote.
struct Origin
{
    enum class Kind { Game, Save };
    Kind kind = Kind::Game;
    // For a save: its file name (no folder) and when the game wrote it.
    std::string file;
    std::optional<std::chrono::system_clock::time_point> saved;
    // For a save that could not be used: why, as the status says it.
    std::string problem;
    // For a save shown because the running game cannot be read: why not (the release not read
    // live, its memory refused); Ok for a save asked for.
    gamelink::LinkStatus instead = gamelink::LinkStatus::Ok;

    friend bool operator==(const Origin &, const Origin &) = default;
};

} // namespace session
