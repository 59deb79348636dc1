/*
 * Builds the user-facing strings about map items and link problems: an item's title with truncated
 * coordinates, the reason the live game cannot be read, why a teleport failed, and the teleport
 * confirmation question. Fixed wording comes from TextTable, and statuses with no text of their
 * own end in its not-running text. teleportFailed reuses teleportRefusal for the four cases where
 * the game's own situation forbids a teleport, putting the shared teleport prefix in front of
 * each.
 */
#include "gamelink/ItemText.h"

#include "gamelink/TextTable.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace gamelink {

namespace {

// Whole world units, truncated toward zero. Values read from the game can be anything, so NaN
// and out-of-range values are pinned instead of overflowing the conversion.
std::int32_t wholeWorldUnits(float units)
{
    // Truncation happens in double before the range checks, so -600.7 becomes -600 and 3e9 is
    // pinned to the int32 maximum instead of reaching an out-of-range cast.
    const double world = std::trunc(static_cast<double>(units));
    if (std::isnan(world))
        return 0;
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    if (world <= lo)
        return std::numeric_limits<std::int32_t>::min();
    if (world >= hi)
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(world);
}

std::string kindName(ItemKind kind)
{
    return std::string(TextTable::kindName(kind));
}

// Built once, so each teleport message starts from a std::string and the following + operators
// concatenate.
const std::string teleportPrefix(TextTable::teleportPrefix);

} // namespace

std::string ItemText::title(const MapItem &item)
{
    // Produces "kind #number at (x/y/z)", with each coordinate passed through wholeWorldUnits, so
    // NaN shows as 0.
    return kindName(item.kind) + " #" + std::to_string(item.number) + " at (" +
           std::to_string(wholeWorldUnits(item.x)) + '/' + std::to_string(wholeWorldUnits(item.y)) +
           '/' + std::to_string(wholeWorldUnits(item.z)) + ')';
}

std::string ItemText::linkProblem(LinkStatus status, GameRelease release,
                                  std::string_view shownSave)
{
    const std::string showing = "showing save " + std::string(shownSave);
    switch (status) {
    case LinkStatus::AccessDenied:
        // When a save is shown, the message names that save instead of pointing to the permissions
        // place.
        return "GTA:SA found, but reading its memory was refused: " +
               (shownSave.empty() ? "see " + std::string(TextTable::permissionsPlace) : showing);
    case LinkStatus::UnsupportedRelease:
        // A shown save takes precedence over the release advice: a rebuilt 2014 release with save
        // "a" yields "... is not read live: showing save a".
        if (!shownSave.empty())
            return std::string("GTA:SA ") + releaseName(release) + " is not read live: " + showing;
        if (isRebuilt2014(release))
            return std::string("GTA:SA ") + releaseName(release) +
                   " is not read live: use 1.0 US or a downgraded copy, or open a save with --save";
        return std::string("GTA:SA ") + releaseName(release) +
               " is not supported: use release 1.0 US or 1.0 EU / downgraded";
    case LinkStatus::UnknownProcess:
        return "The window \"GTA: San Andreas\" is no known GTA:SA release: close it and start "
               "the game";
    // Every status listed here, Ok included, yields the not-running text below.
    case LinkStatus::Ok:
    case LinkStatus::NotRunning:
    case LinkStatus::PlayerUnreadable:
    case LinkStatus::WriteFailed:
    case LinkStatus::PlayerInside:
    case LinkStatus::GamePaused:
    case LinkStatus::CutsceneRunning:
    case LinkStatus::FromSave:
    case LinkStatus::SaveUnreadable:
        break;
    }
    return std::string(TextTable::notRunningText);
}

std::string ItemText::teleportFailed(LinkStatus status, GameRelease release)
{
    switch (status) {
    case LinkStatus::AccessDenied:
        return teleportPrefix + "access to GTA:SA was refused: see " +
               std::string(TextTable::permissionsPlace);
    case LinkStatus::UnsupportedRelease:
        return teleportPrefix + "GTA:SA " + releaseName(release) +
               (isRebuilt2014(release) ? " is not read live" : " is not supported");
    case LinkStatus::UnknownProcess:
        return teleportPrefix + "the window \"GTA: San Andreas\" is no known GTA:SA release";
    // PlayerUnreadable and WriteFailed get their own text only here; in linkProblem they fall
    // through to the not-running text.
    case LinkStatus::PlayerUnreadable:
        return teleportPrefix + "the player could not be read: wait until the game has loaded";
    case LinkStatus::WriteFailed:
        return teleportPrefix + "GTA:SA refused the new position: see " +
               std::string(TextTable::permissionsPlace);
    case LinkStatus::PlayerInside:
    case LinkStatus::GamePaused:
    case LinkStatus::CutsceneRunning:
    case LinkStatus::FromSave:
        // teleportRefusal returns text for exactly these four statuses, so the prefix is never
        // followed by an empty reason.
        return teleportPrefix + teleportRefusal(status);
    case LinkStatus::Ok:
    case LinkStatus::NotRunning:
    case LinkStatus::SaveUnreadable:
        break;
    }
    return teleportPrefix + std::string(TextTable::notRunningText);
}

std::string ItemText::teleportRefusal(LinkStatus status)
{
    switch (status) {
    case LinkStatus::PlayerInside:
        return "no teleport while CJ is inside";
    case LinkStatus::GamePaused:
        return "no teleport while the game is paused";
    case LinkStatus::CutsceneRunning:
        return "no teleport while a cutscene runs";
    case LinkStatus::FromSave:
        return "no teleport from a save";
    // The empty string for any other status lets callers test whether the game's situation forbids
    // a teleport.
    default:
        return {};
    }
}

std::string ItemText::teleportQuestion(const MapItem &item)
{
    // The warning and the kind's hint are appended with no separator, so any spacing between them
    // must already be in the TextTable strings.
    return "Teleport CJ to " + kindName(item.kind) + " #" + std::to_string(item.number) + " ?" +
           std::string(TextTable::teleportWarning) +
           std::string(TextTable::teleportHint(item.kind));
}

} // namespace gamelink
