#pragma once

#include "gamelink/MapItem.h"
#include "gamelink/MemoryImage.h"

#include <cstdint>
#include <string>
#include <vector>

// The invariants every item list keeps: empty, or the player first and alone of its kind; mask
// 1 << kind; numbers not negative and unique within their kind; headings on tags only; at most
// 1 + 620 + 150 + 256 items, the tables' room. Returns what is broken first, empty when nothing
// is.
std::string brokenInvariant(const std::vector<gamelink::MapItem> &items);

// Where a teleport may write in this image: the position of the ped's matrix, and while his flag
// says he sits in a vehicle, the position of that vehicle's matrix. Read before the teleport, as
// the chain stands then; empty when there is no ped.
std::vector<std::uint64_t> playerPositions(const gamelink::MemoryImage &image);
