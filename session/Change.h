#pragma once

#include "gamelink/MapItem.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace session {

// What differs between a snapshot and the one before it.
struct Change
{
    // The trail's steps, to be applied in this order: emptied, its oldest points dropped, new
    // points put before its newest.
    struct TrailSteps
    {
        bool cleared = false;
        std::size_t dropped = 0;
        std::size_t added = 0;
        // Where the line breaks changed (a break began, or a new piece started).
        bool breaks = false;
        bool empty() const { return !cleared && dropped == 0 && added == 0 && !breaks; }
    };

    std::uint64_t seq = 0;
    // Collectibles (never CJ) gone from the list and come to it; one that moved or changed is
    // gone and come again.
    std::vector<gamelink::MapItem> gone;
    std::vector<gamelink::MapItem> come;
    TrailSteps trail;
    // The source's status, release, found or origin.
    bool link = false;
    // CJ's item, or whether his place is known.
    bool player = false;
    bool situation = false;

    bool items() const { return !gone.empty() || !come.empty(); }
    bool empty() const { return !items() && trail.empty() && !link && !player && !situation; }
};

} // namespace session
