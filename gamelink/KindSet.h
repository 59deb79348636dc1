#pragma once

#include "gamelink/ItemKind.h"

#include <cstdint>

namespace gamelink {

// A set of item kinds: what a view shows, what a route or a cue hunts.
class KindSet
{
public:
    constexpr KindSet() = default;

    static constexpr KindSet all() { return KindSet((1u << itemKindCount) - 1u); }
    // Every kind but CJ: what can be collected.
    static constexpr KindSet collectibles() { return all().without(ItemKind::CJ); }
    static constexpr KindSet only(ItemKind kind) { return KindSet().with(kind); }
    // Bit k for kind k; bits beyond the kinds are left out.
    static constexpr KindSet fromBits(std::uint32_t bits) { return KindSet(bits & all().m_bits); }

    constexpr bool contains(ItemKind kind) const { return (m_bits & bit(kind)) != 0; }
    constexpr KindSet with(ItemKind kind) const { return KindSet(m_bits | bit(kind)); }
    constexpr KindSet without(ItemKind kind) const { return KindSet(m_bits & ~bit(kind)); }
    constexpr KindSet toggled(ItemKind kind) const { return KindSet(m_bits ^ bit(kind)); }
    constexpr KindSet operator&(KindSet other) const { return KindSet(m_bits & other.m_bits); }
    constexpr bool empty() const { return m_bits == 0; }
    constexpr std::uint32_t bits() const { return m_bits; }

    friend constexpr bool operator==(KindSet, KindSet) = default;

private:
    constexpr explicit KindSet(std::uint32_t bits) : m_bits(bits) {}
    static constexpr std::uint32_t bit(ItemKind kind)
    {
        return 1u << static_cast<std::uint32_t>(kind);
    }

    std::uint32_t m_bits = 0;
};

} // namespace gamelink
