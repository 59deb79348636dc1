// Addresses that the game's pointers name near the top of the 32-bit address space: no access may
// wrap around to low addresses that no pointer named.

#include "gamelink/GameLayout.h"
#include "gamelink/GameLink.h"
#include "gamelink/MemoryImage.h"
#include "tools/scenario/Scenario.h"

#include <gtest/gtest.h>

using gamelink::GameLink;
using gamelink::LinkStatus;
using gamelink::MapItem;
using gamelink::MemoryImage;
using scenario::Scenario;
namespace L = gamelink::layout;

namespace {

constexpr std::uint32_t topPage = 0xFFFFF000;

// The basic scenario plus the last page below 4 GiB and the first page of the address space.
std::unique_ptr<MemoryImage> imageWithBothEnds(MemoryImage *&image)
{
    auto owned = std::make_unique<MemoryImage>();
    image = owned.get();
    Scenario::basic().writeTo(*image);
    image->map(topPage, 0x1000);
    image->map(0, 0x1000);
    return owned;
}

bool touchesLowPage(const MemoryImage &image)
{
    for (const auto &access : image.accesses()) {
        if (access.address < 0x1000)
            return true;
    }
    return false;
}

TEST(GameLinkAddress, TeleportDoesNotWrapPastTheTopOfTheAddressSpace)
{
    MemoryImage *image = nullptr;
    GameLink link(imageWithBothEnds(image));
    // The matrix's position floats would end exactly at 4 GiB for x and y, and z would wrap to 0.
    ASSERT_TRUE(image->pokeValue(Scenario::playerAddress + L::playerMatrixOffset,
                                 std::uint32_t{0xFFFFFFC8}));
    image->clearAccesses();
    MapItem item;
    item.kind = gamelink::ItemKind::Snapshot;
    EXPECT_FALSE(link.teleport(item));
    EXPECT_FALSE(touchesLowPage(*image));
    EXPECT_EQ(image->peekValue<std::uint32_t>(0), 0u);
}

TEST(GameLinkAddress, PlayerPointerNearTheTopDoesNotWrap)
{
    MemoryImage *image = nullptr;
    GameLink link(imageWithBothEnds(image));
    // Its matrix pointer at +0x14 would wrap to address 4, where a real matrix address lies.
    ASSERT_TRUE(image->pokeValue(L::playerPointer, std::uint32_t{0xFFFFFFF0}));
    ASSERT_TRUE(image->pokeValue(4, Scenario::playerMatrixAddress));
    const gamelink::PathPoint before = link.playerPosition();
    image->clearAccesses();
    MapItem item;
    item.kind = gamelink::ItemKind::Snapshot;
    EXPECT_FALSE(link.teleport(item));
    EXPECT_EQ(link.status(), LinkStatus::PlayerUnreadable);
    EXPECT_FALSE(touchesLowPage(*image));
    ASSERT_TRUE(link.refresh());
    EXPECT_EQ(link.playerPosition(), before);
    EXPECT_FALSE(touchesLowPage(*image));
}

TEST(GameLinkAddress, JumpTableNearTheTopDoesNotWrap)
{
    MemoryImage *image = nullptr;
    GameLink link(imageWithBothEnds(image));
    // Records 0..2 fit below 4 GiB, record 3 straddles it, record 4 would wrap to 0x10.
    const std::uint32_t table = 0xFFFFFF00;
    ASSERT_TRUE(image->pokeValue(Scenario::jumpTableAddress, table));
    for (std::uint32_t j = 0; j < 3; ++j)
        image->pokeValue(table + j * L::jumpSize + L::jumpDone, std::uint8_t{1});
    image->clearAccesses();
    ASSERT_TRUE(link.refresh());
    EXPECT_FALSE(touchesLowPage(*image));
    for (const MapItem &item : link.items())
        EXPECT_NE(item.kind, gamelink::ItemKind::Jump)
            << "jump " << item.number << " built from wrapped bytes";
}

} // namespace
