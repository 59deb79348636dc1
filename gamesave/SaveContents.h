#pragma once

#include "gamelink/ItemKind.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gamesave {

// One collectible a save lists as left: where it lies in world units, numbered as the live link
// numbers it (a pickup by its rank among the records of its model, a jump by its rank in the
// pool), and whether the story keeps its city closed.
struct SavedItem
{
    gamelink::ItemKind kind = gamelink::ItemKind::Snapshot;
    std::int32_t number = 0;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    bool locked = false;
};

struct SavedCount
{
    std::int32_t found = 0;
    std::int32_t total = 0;
};

// The PC's local time when the game wrote the save.
struct SavedTime
{
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// What a save tells of the hunt: the items left with places, the counts and the situation. Tags
// have no places in a save: only how many are left.
struct SaveContents
{
    std::vector<SavedItem> items; // snapshots, horseshoes and oysters by record, then the jumps
    // By ItemKind; none for CJ. Tags: sprayed of those the game has; jumps: done of those it has.
    std::array<std::optional<SavedCount>, gamelink::itemKindCount> counts{};
    std::int32_t tagsLeft = 0;
    std::optional<double> progress; // percent, as the game shows it
    std::int32_t cities = 0;        // STAT_CITY_UNLOCKED
    std::array<float, 3> camera{};  // where the camera stood, world units
    std::int32_t area = 0;          // 0 outdoors
    SavedTime saved;
};

} // namespace gamesave
