#pragma once

#include "gamelink/GameRelease.h"
#include "gamelink/LinkStatus.h"
#include "gamelink/MapItem.h"

#include <string>
#include <string_view>

namespace gamelink {

// The status and question texts that name an item or a link problem, shared by the desktop
// map and the web map.
class ItemText
{
public:
    // "tag #7 at (1500/-600/12)": world units truncated toward zero.
    static std::string title(const MapItem &item);
    // With shownSave the name of the save shown instead of the live game.
    static std::string linkProblem(LinkStatus status, GameRelease release,
                                   std::string_view shownSave = {});
    static std::string teleportFailed(LinkStatus status, GameRelease release);
    static std::string teleportQuestion(const MapItem &item);
    // "no teleport while CJ is inside" and its kin for the game's situation; empty for any other
    // status.
    static std::string teleportRefusal(LinkStatus status);
};

} // namespace gamelink
