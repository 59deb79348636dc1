/*
 * Tests GameLink::teleport against the simulated image. A map item becomes a target position: tags
 * are offset by their heading and every height is lifted by 0.05. That position goes into the
 * position of the matrix belonging to whatever the game takes for the player, in a single 12-byte
 * write. Other tables cover chains that cannot be read or written, where nothing may be moved, and
 * the choice between ped and vehicle.
 */
#include "gamelink/GameLayout.h"
#include "tests/gamelink/GameLinkFixture.h"

#include <array>
#include <bit>
#include <gtest/gtest.h>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

using gamelink::ItemKind;
using gamelink::LinkStatus;
using gamelink::MapItem;
using gamelink::MemoryImage;
using scenario::Scenario;
namespace L = gamelink::layout;

namespace {

// The x, y, z floats of the player ped's matrix; the one write in WritesThePositionInOneWrite must
// land here.
constexpr std::uint32_t positionAddress = Scenario::playerMatrixAddress + L::matrixPosition;

struct TeleportCase
{
    const char *name;
    MapItem item;
    // Compared bit for bit, so each value must be rounded exactly as the link rounds it.
    std::array<float, 3> written; // world units, as the game receives them
};

class GameLinkTeleport : public testing::TestWithParam<TeleportCase>
{
};

// The sum is taken in double and then narrowed, as HeightIsLifted does with 60.0f + 0.05; a sum
// taken in float could differ in its last bit.
const float lift = static_cast<float>(0.0 + 0.05);

// A tag's target is one unit back from its heading direction (cos h, sin h). At heading 0, (1500,
// 0) becomes (1499, 0). At pi/2 it becomes (1500, -1). Jumps and pickups go to their own x and y.
const TeleportCase teleportCases[] = {
    {"Snapshot",
     mapItem(ItemKind::Snapshot, 3000.0f, -1500.0f, 0.0f, 3),
     {3000.0f, -1500.0f, lift}},
    {"TagHeading0", mapItem(ItemKind::Tag, 1500.0f, 0.0f, 0.0f, 1, 0.0f), {1499.0f, 0.0f, lift}},
    {"TagHeadingHalfPi",
     mapItem(ItemKind::Tag, 1500.0f, 0.0f, 0.0f, 1, static_cast<float>(std::numbers::pi / 2)),
     {1500.0f, -1.0f, lift}},
    {"JumpIgnoresHeading",
     mapItem(ItemKind::Jump, -1500.0f, 750.0f, 0.0f, 9, 1.0f),
     {-1500.0f, 750.0f, lift}},
    {"HeightIsLifted",
     mapItem(ItemKind::Oyster, 0.0f, 0.0f, 60.0f, 0),
     {0.0f, 0.0f, static_cast<float>(60.0f + 0.05)}},
};

} // namespace

TEST_P(GameLinkTeleport, WritesThePositionInOneWrite)
{
    LinkOnImage game(Scenario::basic());
    // No refresh comes first: teleport follows the player chain on its own.
    ASSERT_TRUE(game.link->teleport(GetParam().item));
    EXPECT_EQ(game.link->status(), LinkStatus::Ok);

    std::vector<MemoryImage::Access> writes;
    for (const auto &access : game.image->accesses()) {
        if (access.type == MemoryImage::AccessType::Write)
            writes.push_back(access);
    }
    // Exactly one write, and it is 12 bytes, so x, y and z land together and the player is never
    // left half moved.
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
    // Nothing of the matrix is read, only the chain that leads to it: words and the ped's flags.
    for (const auto &access : game.image->accesses()) {
        if (access.type == MemoryImage::AccessType::Read) {
            EXPECT_LE(access.size, 4u);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Items, GameLinkTeleport, testing::ValuesIn(teleportCases),
                         [](const auto &p) { return std::string(p.param.name); });

struct BrokenChainCase
{
    const char *name;
    // breakIt damages the built image. Its status is PlayerUnreadable when the chain cannot be
    // followed and WriteFailed when the position rejects the write.
    std::function<void(MemoryImage &)> breakIt;
    LinkStatus status;
};

class GameLinkTeleportBrokenChain : public testing::TestWithParam<BrokenChainCase>
{
};

TEST_P(GameLinkTeleportBrokenChain, WritesNothingWhereNoReadLed)
{
    LinkOnImage game(Scenario::basic());
    // Marking the position unreadable also makes the write there fail, as the WriteFailed status
    // of the X, Y and Z cases shows.
    GetParam().breakIt(*game.image);
    game.image->clearAccesses();
    // Taken after the damage, so the check below compares against what the position held just
    // before the teleport.
    const auto before = game.image->peekValue<std::array<float, 3>>(positionAddress);

    EXPECT_FALSE(game.link->teleport(mapItem(ItemKind::Horseshoe, 0.1f, 0.2f, 0.0f, 0)));
    EXPECT_EQ(game.link->status(), GetParam().status);
    EXPECT_FALSE(game.image->isOpen());
    int okWrites = 0;
    // A write that was attempted and refused is allowed; only writes that succeeded count.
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

// When the attach fails, teleport returns at once with NotRunning and no read or write is logged.
TEST(GameLinkTeleportNotRunning, ReadsAndWritesNothing)
{
    LinkOnImage game(Scenario::basic());
    game.image->setAttachResult(gamelink::AttachResult::NotRunning);
    EXPECT_FALSE(game.link->teleport(mapItem(ItemKind::Snapshot, 0.5f, -0.25f, 0.0f, 0)));
    EXPECT_EQ(game.link->status(), LinkStatus::NotRunning);
    EXPECT_TRUE(game.image->accesses().empty());
}

namespace {

// Who the game takes for the player, and so where CJ is drawn and what a teleport moves.
struct EntityCase
{
    const char *name;
    std::function<void(Scenario &)> edit;
    std::function<void(MemoryImage &)> tweak;
    // cj is where CJ should be drawn; written is the matrix address the teleport must write, or 0
    // when the teleport must fail with PlayerUnreadable.
    std::optional<std::array<float, 3>> cj; // world units; none while the ped cannot be read
    std::uint32_t written;                  // the matrix the teleport writes, 0 for none
};

class GameLinkPlayerEntity : public testing::TestWithParam<EntityCase>
{
};

constexpr std::array<float, 3> ped{600.0f, -1200.0f, 30.0f};
constexpr std::array<float, 3> car{-2000.0f, 900.0f, 15.0f};
constexpr std::array<float, 3> actor{2500.0f, 2500.0f, 40.0f};

// Gives the ped, the vehicle and the actor different positions, so the source the link chose is
// plain from the position it shows.
void onFoot(Scenario &s)
{
    s.player = ped;
    s.vehicle = car;
    s.actor = actor;
}

// The in-vehicle flag picks the vehicle's matrix, but only while the vehicle pointer and that
// matrix can both be read; otherwise the ped is used. A cutscene changes nothing, and a null ped
// leaves no player and nothing to move.
const EntityCase entityCases[] = {
    {"OnFoot", onFoot, {}, ped, Scenario::playerMatrixAddress},
    {"InVehicle",
     [](Scenario &s) { onFoot(s), s.inVehicle = true; },
     {},
     car,
     Scenario::vehicleMatrixAddress},
    {"InVehicleWithNullPointer",
     [](Scenario &s) { onFoot(s), s.inVehicle = true, s.vehicleNull = true; },
     {},
     ped,
     Scenario::playerMatrixAddress},
    {"InVehicleWithUnreadablePointer", [](Scenario &s) { onFoot(s), s.inVehicle = true; },
     [](MemoryImage &m) { m.markUnreadable(Scenario::playerAddress + L::pedVehicle, 4); }, ped,
     Scenario::playerMatrixAddress},
    {"InVehicleWhoseMatrixCannotBeRead", [](Scenario &s) { onFoot(s), s.inVehicle = true; },
     [](MemoryImage &m) { m.pokeValue(Scenario::vehicleAddress + L::playerMatrixOffset, 0u); }, ped,
     Scenario::playerMatrixAddress},
    // The vehicle pointer of a ped on foot is stale: the flag alone says he sits in it.
    {"OnFootBesideALastVehicle", onFoot,
     [](MemoryImage &m) {
         // Leaves a valid vehicle pointer on a ped that is on foot. The ped is still chosen,
         // because the flag decides.
         m.pokeValue(Scenario::playerAddress + L::pedVehicle, Scenario::vehicleAddress);
     },
     ped, Scenario::playerMatrixAddress},
    {"Cutscene",
     [](Scenario &s) { onFoot(s), s.cutscene = true; },
     {},
     ped,
     Scenario::playerMatrixAddress},
    {"CutsceneInVehicle",
     [](Scenario &s) { onFoot(s), s.cutscene = true, s.inVehicle = true; },
     {},
     car,
     Scenario::vehicleMatrixAddress},
    {"NullPed", [](Scenario &s) { onFoot(s), s.playerNull = true; }, {}, std::nullopt, 0},
};

} // namespace

TEST_P(GameLinkPlayerEntity, IsWhereCjIsAndWhatATeleportMoves)
{
    // A bare Scenario rather than the lone player, so that edit sets every position itself.
    Scenario s;
    GetParam().edit(s);
    LinkOnImage game(s, GetParam().tweak);
    ASSERT_TRUE(game.link->refresh());
    const MapItem cj = game.link->items().front();
    EXPECT_EQ(game.link->playerKnown(), GetParam().cj.has_value());
    const std::array<float, 3> at = GetParam().cj.value_or(std::array<float, 3>{});
    EXPECT_EQ(cj, mapItem(ItemKind::CJ, at[0], at[1], at[2], 0));

    game.image->clearAccesses();
    const std::uint32_t matrices[] = {Scenario::playerMatrixAddress, Scenario::vehicleMatrixAddress,
                                      Scenario::actorMatrixAddress};
    // Takes all three positions before the teleport, so the untouched matrices can be checked
    // against them.
    std::array<std::array<float, 3>, 3> before{};
    for (std::size_t i = 0; i < 3; ++i)
        before[i] = game.image->peekValue<std::array<float, 3>>(matrices[i] + L::matrixPosition);
    const bool moved = game.link->teleport(mapItem(ItemKind::Snapshot, 3000.0f, -1500.0f, 0.0f, 0));
    EXPECT_EQ(moved, GetParam().written != 0);
    std::vector<std::pair<std::uint32_t, std::size_t>> writes;
    for (const auto &access : game.image->accesses()) {
        if (access.type == MemoryImage::AccessType::Write)
            writes.emplace_back(access.address, access.size);
    }
    if (GetParam().written == 0) {
        EXPECT_EQ(game.link->status(), LinkStatus::PlayerUnreadable);
        EXPECT_TRUE(writes.empty());
    } else {
        EXPECT_EQ(writes, (std::vector<std::pair<std::uint32_t, std::size_t>>{
                              {GetParam().written + L::matrixPosition, 12}}));
    }
    // The matrix written holds the target's bytes; every other matrix keeps its own.
    for (std::size_t i = 0; i < 3; ++i) {
        const auto now =
            game.image->peekValue<std::array<float, 3>>(matrices[i] + L::matrixPosition);
        // The matrix that was written must hold (3000, -1500, lift) bit for bit.
        if (matrices[i] == GetParam().written) {
            using Bits = std::array<std::uint32_t, 3>;
            const std::array<float, 3> target{3000.0f, -1500.0f, lift};
            EXPECT_EQ(std::bit_cast<Bits>(now), std::bit_cast<Bits>(target));
        } else {
            EXPECT_EQ(now, before[i]) << "matrix " << i;
        }
    }
    // The refresh after it reads him back where he was sent.
    if (moved) {
        // A refresh after a successful teleport reads the same entity back, so playerPosition
        // equals the target.
        ASSERT_TRUE(game.link->refresh());
        EXPECT_EQ(game.link->playerPosition(), (gamelink::PathPoint{3000.0f, -1500.0f, lift}));
    }
}

INSTANTIATE_TEST_SUITE_P(Chains, GameLinkPlayerEntity, testing::ValuesIn(entityCases),
                         [](const auto &p) { return std::string(p.param.name); });
