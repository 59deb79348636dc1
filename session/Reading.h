#pragma once

#include "gamelink/GameRelease.h"
#include "gamelink/GameSituation.h"
#include "gamelink/LinkStatus.h"
#include "gamelink/MapItem.h"
#include "session/Origin.h"

#include <array>
#include <cstdint>
#include <vector>

namespace session {

// One look at a source, before the session adds its trail and its count.
struct Reading
{
    Origin origin;
    // The game (or the save) could be read; status says why not otherwise.
    bool found = false;
    gamelink::LinkStatus status = gamelink::LinkStatus::NotRunning;
    gamelink::GameRelease release = gamelink::GameRelease::Unknown;
    // The player item (first in items whenever found) holds a place read from the source; while
    // not, it holds the last place known or (0, 0, 0).
    bool playerKnown = false;
    std::vector<gamelink::MapItem> items;
    gamelink::GameSituation situation;
    // By kind, the collectibles left that the source knows of but cannot place: a save keeps
    // each tag's paint, not where it is.
    std::array<std::int32_t, gamelink::itemKindCount> unplaced{};
};

} // namespace session
