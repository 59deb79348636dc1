/*
 * Splits the item list into maximal runs of consecutive items that share a kind and a locked
 * state. Only runs of shown kinds are returned, with their index range into the list. Example: A,
 * A, B, A gives [0,2), [2,3) and [3,4).
 */
#include "desktop/map/SpriteRuns.h"

#include "gamelink/ItemKind.h"

namespace desktop {

std::vector<SpriteRuns::Run> SpriteRuns::visible(const std::vector<gamelink::MapItem> &items,
                                                 gamelink::KindSet shown)
{
    std::vector<Run> runs;
    std::size_t i = 0;
    while (i < items.size()) {
        const std::size_t begin = i;
        const gamelink::ItemKind kind = items[i].kind;
        const bool locked = items[i].locked;
        // The first item always matches itself, so each pass advances at least one item and the
        // loop ends.
        while (i < items.size() && items[i].kind == kind && items[i].locked == locked)
            ++i;
        // A hidden kind's run is still stepped over, so the next run starts after it.
        if (shown.contains(kind))
            runs.push_back({kind, begin, i, locked});
    }
    return runs;
}

} // namespace desktop
