#pragma once

#include "gamesave/SaveContents.h"

#include <chrono>
#include <string>
#include <string_view>

namespace gamesave {

// The texts that tell a player the map shows a save, shared by the desktop and the web map.
class SaveText
{
public:
    // "from save GTASAsf3.b (saved 2026-12-17 18:04)": the PC's local time of the save.
    static std::string shown(std::string_view file, const SavedTime &saved);
    // "2026-12-17T18:04:30", local time as the game wrote it, without a zone it did not keep.
    static std::string iso(const SavedTime &saved);
    // A point in time in this PC's local time, as the game writes it.
    static SavedTime local(std::chrono::system_clock::time_point when);
    // After the tags' count: a save gives no places.
    static constexpr std::string_view tagsUnplaced = " (not placed in a save)";
    // After an item's name where the map would offer a teleport.
    static constexpr std::string_view noTeleport = "; no teleport from a save";
};

} // namespace gamesave
