#pragma once

#include <cstdint>

namespace gamelink {

// The value indexes the kind names, hints and icon textures and is the kind's bit number in the
// map's flag word.
enum class ItemKind : std::int32_t {
    CJ = 0,
    Tag = 1,
    Snapshot = 2,
    Horseshoe = 3,
    Oyster = 4,
    Jump = 5
};

inline constexpr int itemKindCount = 6;

constexpr std::int32_t kindMask(ItemKind kind)
{
    return std::int32_t{1} << static_cast<std::int32_t>(kind);
}

constexpr bool isValidKind(std::int32_t kind)
{
    return kind >= 0 && kind < itemKindCount;
}

} // namespace gamelink
