#pragma once

#include "gamelink/ItemKind.h"

#include <cstdint>

namespace gamelink {

// One marker on the map, in the game's own world units (x east, y north, z up) as it stores
// them, so that whole distances come out whole.
struct MapItem
{
    ItemKind kind = ItemKind::CJ;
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
