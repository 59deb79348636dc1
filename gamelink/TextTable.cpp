/*
 * Turns item kinds into display names and teleport hints through two fixed arrays indexed by the
 * kind's integer value. The ItemKind overloads forward to the int ones, which check the range
 * before indexing.
 */
#include "gamelink/TextTable.h"

#include <array>

namespace gamelink {

namespace {

constexpr std::array<std::string_view, itemKindCount> kindNames{"CJ",        "tag",    "snapshot",
                                                                "horseshoe", "oyster", "jump"};

// The entry for CJ is a single space rather than a hint, unlike the text an out-of-range kind
// yields.
constexpr std::array<std::string_view, itemKindCount> teleportHints{
    " ",
    "* Be careful with the WALLS when teleporting to TAGS!\n",
    "* SNAPSHOTS are often at great height, so CJ may drop to DEATH!\n",
    "* Some HORSESHOES are on roofs of high buildings, WATCH OUT!\n",
    "* Be careful when teleporting to OYSTERS when standing OUTSIDE the water!\n",
    "* Try the NRG-500 bike for UNIQUE JUMPS\n"};

} // namespace

std::string_view TextTable::kindName(ItemKind kind)
{
    return kindName(static_cast<int>(kind));
}

std::string_view TextTable::teleportHint(ItemKind kind)
{
    return teleportHint(static_cast<int>(kind));
}

std::string_view TextTable::kindName(int kind)
{
    // The bounds check comes first, so a corrupt value read from game memory never indexes past
    // the array.
    return isValidKind(kind) ? kindNames[static_cast<std::size_t>(kind)] : std::string_view{};
}

std::string_view TextTable::teleportHint(int kind)
{
    return isValidKind(kind) ? teleportHints[static_cast<std::size_t>(kind)] : std::string_view{};
}

} // namespace gamelink
