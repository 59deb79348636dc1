#pragma once

#include "gamelink/MapItem.h"

#include <string>
#include <vector>

// The invariants every item list keeps: empty, or the player first and alone of its kind; mask
// 1 << kind; numbers not negative and unique within their kind; headings on tags only; at most
// 791 items. Returns what is broken first, empty when nothing is.
std::string brokenInvariant(const std::vector<gamelink::MapItem> &items);
