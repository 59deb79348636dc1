#pragma once

#include "gamelink/GameLink.h"
#include "gamelink/PathPoint.h"
#include "gamelink/TrailRule.h"

#include <deque>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace webmap {

// What the game link sees, as the page gets it: the link's status, the player, his trail and the
// collectibles still to find, positions in world units.
class StateFeed
{
public:
    explicit StateFeed(std::unique_ptr<gamelink::ProcessMemory> memory);

    // One refresh from the game; the trail takes the player when he moved far enough and is
    // emptied while the game is not found. True when the state's text changed.
    bool tick();
    // The state of the last tick as JSON text.
    const std::string &json() const { return m_json; }

    enum class TeleportOutcome { Done, UnknownItem, Failed };
    struct TeleportResult
    {
        TeleportOutcome outcome = TeleportOutcome::Failed;
        std::string text; // the item's title when done, the desktop's failure text when failed
    };
    // Looks the item up in the game's current list and moves the player there.
    TeleportResult teleport(std::string_view kind, int number);

    static std::string_view statusName(gamelink::LinkStatus status);
    // -1 for names that are no collectible kind, CJ included.
    static int collectibleKind(std::string_view name);

    const gamelink::GameLink &link() const { return m_link; }

private:
    void recordPlayer();
    nlohmann::json build() const;

    gamelink::GameLink m_link;
    bool m_found = false;
    std::deque<gamelink::PathPoint> m_trail; // newest first
    std::string m_json;
};

} // namespace webmap
