/*
 * Splits the item list into runs of neighbouring items that share mask and locked, and keeps only
 * the runs whose mask meets the flag word.
 */
#include "mapview/SpriteRuns.h"

#include "gamelink/ItemKind.h"

namespace mapview {

std::vector<SpriteRuns::Run> SpriteRuns::visible(const std::vector<gamelink::MapItem> &items,
                                                 int flags)
{
    std::vector<Run> runs;
    std::size_t i = 0;
    while (i < items.size()) {
        // With masks 1, 1, 2 and flags 1, the result is one run over items [0, 2), carrying the
        // first item's kind.
        const std::size_t begin = i;
        const std::int32_t mask = items[i].mask;
        const bool locked = items[i].locked;
        while (i < items.size() && items[i].mask == mask && items[i].locked == locked)
            ++i;
        // An item whose kind has no icon is never drawn.
        if ((flags & mask) != 0 && gamelink::isValidKind(items[begin].kind))
            runs.push_back({items[begin].kind, begin, i, locked});
    }
    return runs;
}

} // namespace mapview
