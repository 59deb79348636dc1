#pragma once

#include "gamelink/KindSet.h"
#include "gamelink/MapItem.h"

#include <cstddef>
#include <vector>

namespace desktop {

// The icons are drawn in runs of equal kind, one texture bind each; the pickup kinds are mixed
// in the list, so one kind can make several runs. A locked item is drawn faint, so locked and
// open items of a kind make runs of their own.
class SpriteRuns
{
public:
    struct Run
    {
        gamelink::ItemKind kind = gamelink::ItemKind::CJ;
        std::size_t begin = 0;
        std::size_t end = 0; // one past the run's last item
        bool locked = false;

        friend bool operator==(const Run &, const Run &) = default;
    };

    // The runs of the kinds shown, in list order.
    static std::vector<Run> visible(const std::vector<gamelink::MapItem> &items,
                                    gamelink::KindSet shown);
};

} // namespace desktop
