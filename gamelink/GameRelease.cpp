/*
 * Gives each game release a fixed display name, falling back to "unknown" for anything the switch
 * does not name.
 */
#include "gamelink/GameRelease.h"

namespace gamelink {

// The names are string literals, so the returned pointer stays valid for the whole program and the
// caller frees nothing.
const char *releaseName(GameRelease release)
{
    switch (release) {
    case GameRelease::V10US:
        return "1.0 US";
    case GameRelease::V10EU:
        // The same signature marks the downgraded and "compact" 1.0 executables.
        return "1.0 EU / downgraded";
    case GameRelease::V101US:
        return "1.01 US";
    case GameRelease::V101EU:
        return "1.01 EU";
    case GameRelease::Steam30:
        return "Steam 3.0";
    case GameRelease::Steam2014:
        return "Steam 2014";
    case GameRelease::Steam2014LowViolence:
        return "Steam 2014 low violence";
    case GameRelease::RockstarLauncher:
        return "Rockstar Launcher";
    case GameRelease::Steam2014R1:
        return "Steam 2014 r1";
    case GameRelease::Unknown:
        // Unknown breaks rather than returning, so it shares the fallback with any value outside
        // the listed cases.
        break;
    }
    return "unknown";
}

} // namespace gamelink
