#pragma once

#include "gamelink/KindSet.h"
#include "gamelink/MapItem.h"

#include <optional>
#include <vector>

namespace hunt {

// The collectible nearest to the player, out of the kinds shown and leaving locked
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
    static std::optional<Found> find(const std::vector<gamelink::MapItem> &items,
                                     gamelink::KindSet shown);
    // A collectible (not the player) of a kind shown, and not locked.
    static bool isCandidate(const gamelink::MapItem &item, gamelink::KindSet shown);
    // A collectible of a kind shown, locked or not.
    static bool isShown(const gamelink::MapItem &item, gamelink::KindSet shown);
};

} // namespace hunt
