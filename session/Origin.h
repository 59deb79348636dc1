#pragma once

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

    friend bool operator==(const Origin &, const Origin &) = default;
};

} // namespace session
