#pragma once

#include "gamelink/MapItem.h"
#include "gamelink/PathPoint.h"
#include "gamelink/ProcessMemory.h"
#include "session/GameSession.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace webmap {

// The JSON of a GameSession's snapshots and changes, as the page gets them: the link's status,
// the player, his trail with its breaks and the collectibles still to find, positions in world
// units (x east, y north, z up, to the hundredth).
//
// Two kinds of message, both JSON objects with "v": 2 (the form's version) and "seq" (a counter
// that moves on by one with every change):
//
// The whole state, the first message on /live and the answer to /state:
//   {"v": 2, "seq": 41, "full": true,
//    "status": "ok", "statusText": "", "release": "1.0 US",
//    "player": {"x": 1500, "y": -1000, "z": 20, "title": "CJ #0 at (1500/-1000/20)",
//               "heading": 90, "view": 75, "inside": false},
//    "game": {"area": 0, "paused": false, "cutscene": false, "cities": 0, "progress": 12.3},
//    "trail": [[1500, -1000], [1488.5, -990]],        newest first, at most 512 points
//    "trailBreaks": [0, 7],
//    "items": [{"kind": "tag", "number": 0, "x": .., "y": .., "z": .., "title": ".."}, ..]}
//   "player" is null while there is none; a coordinate the game holds as NaN is null.
//   "heading" (where CJ or his vehicle faces) and "view" (where the camera looks) are compass
//   bearings to the degree, 0 north, 90 east, clockwise; null when unread or straight up or
//   down. "inside": CJ is in an interior, and x, y, z are where he went in. Every member of
//   "game" is null while unknown (the game not found included): "area" the interior's number
//   (0 outside), "paused" the game's pause or its menu, "cutscene", "cities" the story's
//   STAT_CITY_UNLOCKED (0 Los Santos alone, 1 San Fierro too, 2 all), "progress" the game's
//   own percent to the tenth. An item carries "locked": true (and only then) while it lies in
//   a city the story has not opened yet. "trailBreaks" says where the line does not run: an
//   index i there means no line reaches point i from the newer side, from point i - 1, or for
//   i = 0 from CJ (he is, or was, inside or in a cutscene, and nothing was taken since). A client
//   that ignores it joins the pieces, as the page did before.
//
// A change, every later message on /live: what differs from the state of seq - 1, nothing else.
//   {"v": 2, "seq": 42,
//    "player": {..} or null,                       as in the whole state
//    "status": "..", "statusText": "..", "release": "..",
//    "trail": {"clear": true, "drop": 1, "add": [[x, y], ..]},
//    "items": {"gone": {"tag": [3, 7], "oyster": [12]}, "come": [{item}, ..]}}
//   Apply in that order: "clear" empties the trail, "drop" removes that many of its oldest
//   points, "add" puts points before its newest, newest first. An item that moved or changed
//   is gone and come again in the same message.
//   "trailBreaks" travels as every other field, whole, whenever it changes. Every other member
//   names a field of the whole state and replaces it as a whole; fields that
//   are added later travel the same way, so a client applies a member it does not know by
//   storing it. A client whose last seq is not seq - 1, or that meets another "v", asks for the
//   whole state again by sending {"want": "full"} on /live.
class StateFeed
{
public:
    static constexpr int formVersion = 2;

    explicit StateFeed(std::unique_ptr<gamelink::ProcessMemory> memory);
    explicit StateFeed(std::unique_ptr<session::SnapshotSource> source);

    // One refresh of the session; with lookForTrail the trail takes the player when he moved far
    // enough. True when anything the page shows changed; change() then holds the message that
    // says what.
    bool tick(bool lookForTrail = true) { return take(read(lookForTrail)); }
    // The same in two steps: read looks at the game and may wait for the X server and the
    // game, on a thread of its own (GameReader) one at a time with teleport; take builds the
    // messages on the thread that serves them. An empty refresh (a read that failed) is no
    // change.
    session::GameSession::Refreshed read(bool lookForTrail)
    {
        return m_session.refresh(lookForTrail);
    }
    bool take(session::GameSession::Refreshed refreshed);
    // While a read has waited for the display this long, the state says that the display is
    // not answering; the next refresh says what the game's is. True when that changed the
    // state; change() then says so.
    bool setDisplaySilent(bool silent);
    static constexpr std::chrono::seconds silentDisplay{2};
    // The whole state as JSON text, and as the object a client's own fields join.
    const std::string &json() const;
    nlohmann::json whole() const;
    // What the last tick that returned true changed, as JSON text and as the object.
    const std::string &change() const { return m_change; }
    const nlohmann::json &changeObject() const { return m_changeObject; }
    // The snapshot of the last tick.
    const session::SnapshotPtr &snapshot() const { return m_snapshot; }
    bool found() const { return m_snapshot->found(); }
    // The player of the last tick holds a place read from the game.
    bool playerKnown() const { return m_snapshot->playerKnown(); }
    std::uint64_t seq() const { return m_seq; }

    // Refused: the game is in a situation (CJ inside, paused, a cutscene) where a teleport
    // would do harm, and nothing was written.
    enum class TeleportOutcome { Done, UnknownItem, Refused, Failed };
    struct TeleportResult
    {
        TeleportOutcome outcome = TeleportOutcome::Failed;
        // The item's title when done, the desktop's failure text when failed, and when refused
        // the desktop's title: the item's title and the reason.
        std::string text;
        // Why it was refused or failed.
        gamelink::LinkStatus status = gamelink::LinkStatus::Ok;
    };
    // Looks the item up in the game's current list and moves the player there. Reads the game:
    // on the thread of read.
    TeleportResult teleport(std::string_view kind, int number);

    static std::string_view statusName(gamelink::LinkStatus status);
    // -1 for names that are no collectible kind, CJ included.
    static int collectibleKind(std::string_view name);

private:
    // The fields that are replaced as a whole when they change.
    nlohmann::json fields() const;
    static nlohmann::json itemJson(const gamelink::MapItem &item);
    static nlohmann::json pointJson(const gamelink::PathPoint &p);
    static nlohmann::json itemChange(const session::Change &change);
    nlohmann::json trailChange(const session::Change::TrailSteps &steps) const;
    // Makes the change message of what differs from the fields last sent, with the trail's and
    // the items' steps of seen; false when nothing does.
    bool announce(const session::Change *seen);

    // Before the fields, which the constructor makes with it.
    bool m_displaySilent = false;
    session::GameSession m_session;
    session::SnapshotPtr m_snapshot;
    // The fields as last sent: a change the page's rounding hides sends nothing.
    nlohmann::json m_fields;
    std::uint64_t m_seq = 0;
    std::string m_change;
    nlohmann::json m_changeObject;
    mutable std::string m_whole; // built on demand; empty when stale
};

} // namespace webmap
