#pragma once

#include "gamelink/MapItem.h"

#include <optional>
#include <vector>

namespace hunt {

// The collectible nearest to the player, out of the kinds the flag word shows and leaving locked
// ones out, by the straight line in three dimensions that the route measures too; ties go to the
// earlier item.
class Nearest
{
public:
    struct Found
    {
        gamelink::MapItem item;
        double worldDistance = 0.0; // in world units
    };

    // items is the link's list, the player first; the player is never chosen.
    static std::optional<Found> find(const std::vector<gamelink::MapItem> &items, int flags);
    // A collectible (not the player) of a kind the flag word shows, and not locked.
    static bool isCandidate(const gamelink::MapItem &item, int flags);
    // A collectible of a kind the flag word shows, locked or not.
    static bool isShown(const gamelink::MapItem &item, int flags);
};

} // namespace hunt
