#pragma once

#include <cstddef>
#include <cstdint>

namespace gamelink {

// The value indexes the kind names, hints and icon textures and is the kind's bit in a KindSet.
enum class ItemKind : std::int32_t {
    CJ = 0,
    Tag = 1,
    Snapshot = 2,
    Horseshoe = 3,
    Oyster = 4,
    Jump = 5
};

inline constexpr int itemKindCount = 6;

constexpr std::size_t kindIndex(ItemKind kind)
{
    return static_cast<std::size_t>(kind);
}

constexpr bool isValidKind(std::int32_t kind)
{
    return kind >= 0 && kind < itemKindCount;
}

} // namespace gamelink
