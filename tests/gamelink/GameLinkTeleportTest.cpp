#include "gamelink/GameLayout.h"
#include "tests/gamelink/GameLinkFixture.h"

#include <array>
#include <bit>
#include <gtest/gtest.h>
#include <numbers>

using gamelink::ItemKind;
using gamelink::LinkStatus;
using gamelink::MapItem;
using gamelink::MemoryImage;
using scenario::Scenario;
namespace L = gamelink::layout;

namespace {

constexpr std::uint32_t positionAddress = Scenario::playerMatrixAddress + L::matrixPosition;

struct TeleportCase
{
    const char *name;
    MapItem item;
    std::array<float, 3> written; // world units, as the game receives them
};

class GameLinkTeleport : public testing::TestWithParam<TeleportCase>
{
};

const float lift = static_cast<float>(0.0 + 0.05);

const TeleportCase teleportCases[] = {
    {"Snapshot", mapItem(ItemKind::Snapshot, 0.5f, -0.25f, 0.0f, 3), {3000.0f, -1500.0f, lift}},
    {"TagHeading0", mapItem(ItemKind::Tag, 0.25f, 0.0f, 0.0f, 1, 0.0f), {1499.0f, 0.0f, lift}},
    {"TagHeadingHalfPi",
     mapItem(ItemKind::Tag, 0.25f, 0.0f, 0.0f, 1, static_cast<float>(std::numbers::pi / 2)),
     {1500.0f, -1.0f, lift}},
    {"JumpIgnoresHeading",
     mapItem(ItemKind::Jump, -0.25f, 0.125f, 0.0f, 9, 1.0f),
     {-1500.0f, 750.0f, lift}},
    {"HeightIsLifted",
     mapItem(ItemKind::Oyster, 0.0f, 0.0f, 0.01f, 0),
     {0.0f, 0.0f, static_cast<float>(0.01f * 6000.0f + 0.05)}},
};

} // namespace

TEST_P(GameLinkTeleport, WritesThePositionInOneWrite)
{
    LinkOnImage game(Scenario::basic());
    ASSERT_TRUE(game.link->teleport(GetParam().item));
    EXPECT_EQ(game.link->status(), LinkStatus::Ok);

    std::vector<MemoryImage::Access> writes;
    for (const auto &access : game.image->accesses()) {
        if (access.type == MemoryImage::AccessType::Write)
            writes.push_back(access);
    }
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].address, positionAddress);
    EXPECT_EQ(writes[0].size, 12u);
    for (std::uint32_t i = 0; i < 3; ++i) {
        const float value = game.image->peekValue<float>(positionAddress + 4 * i);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(value),
                  std::bit_cast<std::uint32_t>(GetParam().written[i]))
            << "axis " << i << ": " << value << " != " << GetParam().written[i];
    }
    EXPECT_FALSE(game.image->isOpen());
    // Nothing of the matrix is read, only the chain that leads to it.
    for (const auto &access : game.image->accesses()) {
        if (access.type == MemoryImage::AccessType::Read) {
            EXPECT_EQ(access.size, 4u);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Items, GameLinkTeleport, testing::ValuesIn(teleportCases),
                         [](const auto &p) { return std::string(p.param.name); });

struct BrokenChainCase
{
    const char *name;
    std::function<void(MemoryImage &)> breakIt;
    LinkStatus status;
};

class GameLinkTeleportBrokenChain : public testing::TestWithParam<BrokenChainCase>
{
};

TEST_P(GameLinkTeleportBrokenChain, WritesNothingWhereNoReadLed)
{
    LinkOnImage game(Scenario::basic());
    GetParam().breakIt(*game.image);
    game.image->clearAccesses();
    const auto before = game.image->peekValue<std::array<float, 3>>(positionAddress);

    EXPECT_FALSE(game.link->teleport(mapItem(ItemKind::Horseshoe, 0.1f, 0.2f, 0.0f, 0)));
    EXPECT_EQ(game.link->status(), GetParam().status);
    EXPECT_FALSE(game.image->isOpen());
    int okWrites = 0;
    for (const auto &access : game.image->accesses())
        okWrites += access.type == MemoryImage::AccessType::Write && access.ok;
    // Whatever went wrong, the player is not left half-moved.
    EXPECT_EQ(okWrites, 0);
    EXPECT_EQ((game.image->peekValue<std::array<float, 3>>(positionAddress)), before);
}

INSTANTIATE_TEST_SUITE_P(
    Chains, GameLinkTeleportBrokenChain,
    testing::Values(
        BrokenChainCase{"NullPlayer", [](MemoryImage &m) { m.pokeValue(L::playerPointer, 0u); },
                        LinkStatus::PlayerUnreadable},
        BrokenChainCase{"NullMatrix",
                        [](MemoryImage &m) {
                            m.pokeValue(Scenario::playerAddress + L::playerMatrixOffset, 0u);
                        },
                        LinkStatus::PlayerUnreadable},
        BrokenChainCase{"UnreadablePointer",
                        [](MemoryImage &m) { m.markUnreadable(L::playerPointer, 4); },
                        LinkStatus::PlayerUnreadable},
        BrokenChainCase{"PlayerOutsideMemory",
                        [](MemoryImage &m) { m.pokeValue(L::playerPointer, 0x10u); },
                        LinkStatus::PlayerUnreadable},
        BrokenChainCase{"XRefused", [](MemoryImage &m) { m.markUnreadable(positionAddress, 4); },
                        LinkStatus::WriteFailed},
        BrokenChainCase{"YRefused",
                        [](MemoryImage &m) { m.markUnreadable(positionAddress + 4, 4); },
                        LinkStatus::WriteFailed},
        BrokenChainCase{"ZRefused",
                        [](MemoryImage &m) { m.markUnreadable(positionAddress + 8, 4); },
                        LinkStatus::WriteFailed}),
    [](const auto &p) { return std::string(p.param.name); });

TEST(GameLinkTeleportNotRunning, ReadsAndWritesNothing)
{
    LinkOnImage game(Scenario::basic());
    game.image->setAttachResult(gamelink::AttachResult::NotRunning);
    EXPECT_FALSE(game.link->teleport(mapItem(ItemKind::Snapshot, 0.5f, -0.25f, 0.0f, 0)));
    EXPECT_EQ(game.link->status(), LinkStatus::NotRunning);
    EXPECT_TRUE(game.image->accesses().empty());
}
