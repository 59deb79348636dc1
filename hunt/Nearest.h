#pragma once

#include "gamelink/MapItem.h"

#include <optional>
#include <vector>

namespace hunt {

// The collectible nearest to the player on the ground plane, out of the kinds the flag word
// shows; ties go to the earlier item.
class Nearest
{
public:
    struct Found
    {
        gamelink::MapItem item;
        double worldDistance = 0.0; // x and y only, in world units
    };

    // items is the link's list, the player first; the player is never chosen.
    static std::optional<Found> find(const std::vector<gamelink::MapItem> &items, int flags);
};

} // namespace hunt
