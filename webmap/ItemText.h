#pragma once

#include "gamelink/GameRelease.h"
#include "gamelink/LinkStatus.h"
#include "gamelink/MapItem.h"

#include <string>

namespace webmap {

// The desktop's status and question texts, word for word, for a program without Qt.
class ItemText
{
public:
    // "tag #7 at (1500/-600/12)": world units truncated toward zero.
    static std::string title(const gamelink::MapItem &item);
    static std::string linkProblem(gamelink::LinkStatus status, gamelink::GameRelease release);
    static std::string teleportFailed(gamelink::LinkStatus status, gamelink::GameRelease release);
    static std::string teleportQuestion(const gamelink::MapItem &item);
};

} // namespace webmap
