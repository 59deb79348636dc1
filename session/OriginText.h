#pragma once

#include "session/Reading.h"

#include <optional>
#include <string>

namespace session {

// What the status says of where a reading came from, the same on the desktop and the page.
class OriginText
{
public:
    // For a save: "from save GTASAsf3.b (saved 2026-12-17 18:04)"; the game's problem naming
    // the save when it stands in for a game that cannot be read; the save's own problem when it
    // could not be used. None for the running game.
    static std::optional<std::string> status(const Reading &reading);
};

} // namespace session
