#pragma once

#include <cstdint>

namespace gamelink {

// One marker on the map. Positions are in map units: world units / 6000, so the map square runs
// from -0.5 to 0.5 on both axes with y growing upward.
struct MapItem
{
    std::int32_t kind = 0;
    std::int32_t mask = 0; // always 1 << kind
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    std::int32_t number = 0; // ordinal within its kind, from the record's place in the game's table
    float heading = 0.0f;    // tags only, radians as the game stores it
    // At a point the game forbids while the story has not opened its city: the aids leave it out.
    bool locked = false;

    friend bool operator==(const MapItem &, const MapItem &) = default;
};

} // namespace gamelink
