#pragma once

namespace gamelink {

// Why the last operation of the link succeeded or failed.
enum class LinkStatus {
    Ok,
    NotRunning,         // no window with the game's title, or its process is gone
    AccessDenied,       // the game runs but this user may not read its memory
    UnsupportedRelease, // a release of the game whose memory layout differs
    UnknownProcess,     // a window with the game's title, but no release signature
    PlayerUnreadable,   // teleport: the player chain could not be read
    WriteFailed,        // teleport: the game refused the new position
    PlayerInside,       // teleport refused: CJ is in an interior
    GamePaused,         // teleport refused: the game is paused or its menu is open
    CutsceneRunning,    // teleport refused: a cutscene moves the player
    FromSave,           // teleport refused: the map shows a save, not the running game
    SaveUnreadable,     // the save to be shown could not be used (its text says why)
};

} // namespace gamelink
