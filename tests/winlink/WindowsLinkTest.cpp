// The game link with the Windows provider against the stand-in game in a second process.
#include "gamelink/GameLayout.h"
#include "gamelink/GameLink.h"
#include "gamelink/MemoryImage.h"
#include "gamelink/WindowsMemory.h"
#include "tests/winlink/CountingMemory.h"
#include "tests/winlink/StandIn.h"
#include "tools/scenario/Scenario.h"

#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using gamelink::GameLink;
using gamelink::GameRelease;
using gamelink::LinkStatus;
using gamelink::MapItem;
using scenario::Scenario;

namespace {

// The same scenario in a memory image of this process: what the live link must match.
struct Reference
{
    // The raw image pointer is taken before ownership moves into the link, so player() can peek at
    // what the reference link's teleports wrote.
    Reference()
    {
        auto memory = std::make_unique<gamelink::MemoryImage>();
        image = memory.get();
        Scenario::basic().writeTo(*image);
        link = std::make_unique<GameLink>(std::move(memory));
    }
    std::array<float, 3> player() const
    {
        std::array<float, 3> p{};
        // Three floats from the position field of the player matrix in the image.
        image->peek(Scenario::playerMatrixAddress + gamelink::layout::matrixPosition, p.data(),
                    sizeof p);
        return p;
    }

    gamelink::MemoryImage *image = nullptr;
    std::unique_ptr<GameLink> link;
};

std::string describe(const MapItem &item)
{
    return "kind " + std::to_string(static_cast<int>(item.kind)) + " number " + std::to_string(item.number);
}

} // namespace

TEST(WindowsLink, ScanAndEveryTeleportMatchTheMemoryImage)
{
    StandIn game;
    GameLink live;
    Reference reference;
    ASSERT_EQ(live.status(), LinkStatus::Ok);
    EXPECT_EQ(live.release(), GameRelease::V10US);
    ASSERT_EQ(reference.link->status(), LinkStatus::Ok);
    EXPECT_EQ(live.items(), reference.link->items());

    const std::vector<MapItem> items = reference.link->items();
    // Each listed item is teleported to on both sides. Afterwards the live player must equal the
    // reference's, and a fresh scan must list the same items, so a teleport that changes what is
    // listed shows up too.
    for (const MapItem &item : items) {
        SCOPED_TRACE(describe(item));
        ASSERT_TRUE(live.teleport(item));
        ASSERT_TRUE(reference.link->teleport(item));
        EXPECT_EQ(game.player(), reference.player());
        ASSERT_TRUE(live.refresh());
        ASSERT_TRUE(reference.link->refresh());
        EXPECT_EQ(live.items(), reference.link->items());
    }
}

TEST(WindowsLink, SeesTheGameChangeBetweenScans)
{
    StandIn game;
    GameLink link;
    ASSERT_EQ(link.status(), LinkStatus::Ok);
    const std::size_t before = link.items().size();
    // Collecting snapshot 0 leaves the next scan one item short. The move sets a position the link
    // must read back exactly as 300, -600, 12.
    ASSERT_EQ(game.command("collect snapshot 0"), "ok");
    ASSERT_EQ(game.command("move 300 -600 12"), "ok");
    ASSERT_TRUE(link.refresh());
    EXPECT_EQ(link.items().size(), before - 1);
    const gamelink::PathPoint p = link.playerPosition();
    EXPECT_EQ(p.x, 300.0f);
    EXPECT_EQ(p.y, -600.0f);
    EXPECT_EQ(p.z, 12.0f);
}

struct TitleCase
{
    const char *name;
    const char *title;
    LinkStatus status;
};

void PrintTo(const TitleCase &c, std::ostream *out)
{
    *out << '"' << c.title << '"';
}

class WindowTitle : public testing::TestWithParam<TitleCase>
{
};

TEST_P(WindowTitle, OnlyTheExactTitleIsTheGame)
{
    // Only the exact title attaches. Trailing, leading or doubled spaces, a missing space, extra
    // text and a bare prefix all leave the link NotRunning with no items.
    StandIn game({"--title", GetParam().title});
    GameLink link;
    EXPECT_EQ(link.status(), GetParam().status);
    EXPECT_EQ(link.items().empty(), GetParam().status != LinkStatus::Ok);
}

INSTANTIATE_TEST_SUITE_P(
    Titles, WindowTitle,
    testing::Values(TitleCase{"Exact", "GTA: San Andreas", LinkStatus::Ok},
                    TitleCase{"TrailingSpace", "GTA: San Andreas ", LinkStatus::NotRunning},
                    TitleCase{"LeadingSpace", " GTA: San Andreas", LinkStatus::NotRunning},
                    TitleCase{"DoubleSpace", "GTA:  San Andreas", LinkStatus::NotRunning},
                    TitleCase{"NoSpace", "GTA:San Andreas", LinkStatus::NotRunning},
                    TitleCase{"ExtraText", "GTA: San Andreas - Notepad", LinkStatus::NotRunning},
                    TitleCase{"Prefix", "GTA: San", LinkStatus::NotRunning}),
    [](const testing::TestParamInfo<TitleCase> &param) { return param.param.name; });

// option goes to --release; named is the release the link must identify even when it refuses to
// scan it.
struct ReleaseCase
{
    const char *option;
    LinkStatus status;
    GameRelease named;
};

void PrintTo(const ReleaseCase &c, std::ostream *out)
{
    *out << c.option;
}

class GameReleases : public testing::TestWithParam<ReleaseCase>
{
};

// Only a supported release is read beyond its signature or written; the decoy has none at all.
TEST_P(GameReleases, OnlyASupportedReleaseIsScannedAndWritten)
{
    StandIn game({"--release", GetParam().option});
    const bool supported = GetParam().status == LinkStatus::Ok;
    GameLink link;
    EXPECT_EQ(link.status(), GetParam().status);
    EXPECT_EQ(link.release(), GetParam().named);
    EXPECT_EQ(link.items().empty(), !supported);

    // Taken before the teleport, so an unsupported link can be shown to have written nothing.
    const std::array<float, 3> before = game.player();
    MapItem target;
    target.kind = gamelink::ItemKind::Jump;
    // A supported release puts the player at 750, -750 with z 0.05, as checked below.
    target.x = 750.0f; // world units
    target.y = -750.0f;
    EXPECT_EQ(link.teleport(target), supported);
    EXPECT_EQ(link.status(), GetParam().status);
    if (supported)
        EXPECT_EQ(game.player(), (std::array<float, 3>{750.0f, -750.0f, 0.05f}));
    else
        EXPECT_EQ(game.player(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Releases, GameReleases,
    testing::Values(
        ReleaseCase{"us", LinkStatus::Ok, GameRelease::V10US},
        ReleaseCase{"eu", LinkStatus::Ok, GameRelease::V10EU},
        ReleaseCase{"101us", LinkStatus::UnsupportedRelease, GameRelease::V101US},
        ReleaseCase{"steam", LinkStatus::UnsupportedRelease, GameRelease::Steam30},
        ReleaseCase{"steam2014", LinkStatus::UnsupportedRelease, GameRelease::Steam2014},
        ReleaseCase{"steam2014lv", LinkStatus::UnsupportedRelease,
                    GameRelease::Steam2014LowViolence},
        ReleaseCase{"launcher", LinkStatus::UnsupportedRelease, GameRelease::RockstarLauncher},
        ReleaseCase{"steam2014r1", LinkStatus::UnsupportedRelease, GameRelease::Steam2014R1},
        ReleaseCase{"none", LinkStatus::UnknownProcess, GameRelease::Unknown}),
    [](const testing::TestParamInfo<ReleaseCase> &param) { return param.param.option; });

// The stand-in's executable asks for the base the game's does; the module list tells it.
TEST(WindowsLink, ModuleListGivesTheExecutablesBase)
{
    StandIn game({"--release", "steam2014"});
    gamelink::WindowsMemory memory;
    ASSERT_EQ(memory.attach(GameLink::windowTitle), gamelink::AttachResult::Attached);
    EXPECT_EQ(memory.moduleBase(),
              std::optional<std::uint32_t>(gamelink::layout::defaultModuleBase));
    memory.close();
    EXPECT_EQ(memory.moduleBase(), std::nullopt);
}

TEST(WindowsLink, FindsAGameStartedLaterAndMissesItOnceGone)
{
    GameLink link;
    EXPECT_EQ(link.status(), LinkStatus::NotRunning);
    EXPECT_TRUE(link.items().empty());

    StandIn game;
    ASSERT_TRUE(link.refresh());
    EXPECT_EQ(link.status(), LinkStatus::Ok);
    const MapItem cj = link.items().front();
    EXPECT_EQ(game.quit(), 0u);

    // Once the game is gone, refresh fails and items are emptied. A teleport to an item that was
    // valid before is refused and leaves the status NotRunning.
    EXPECT_FALSE(link.refresh());
    EXPECT_EQ(link.status(), LinkStatus::NotRunning);
    EXPECT_TRUE(link.items().empty());
    EXPECT_FALSE(link.teleport(cj));
    EXPECT_EQ(link.status(), LinkStatus::NotRunning);
}

TEST(WindowsLink, AGameThatRefusesToBeOpenedIsReportedAndNotWritten)
{
    // The player is read before and after, so the refused teleport is shown to write nothing while
    // the status stays AccessDenied.
    StandIn game({"--deny-access"});
    GameLink link;
    EXPECT_EQ(link.status(), LinkStatus::AccessDenied);
    EXPECT_TRUE(link.items().empty());
    const std::array<float, 3> before = game.player();
    MapItem target;
    target.x = 0.1f;
    EXPECT_FALSE(link.teleport(target));
    EXPECT_EQ(link.status(), LinkStatus::AccessDenied);
    EXPECT_EQ(game.player(), before);
}

struct EntityCase
{
    const char *name;
    std::vector<std::string> commands; // to the stand-in, before the link looks
    std::array<float, 3> cj;           // world units
    const char *moved;                 // what a teleport writes: "player" (the ped) or "vehicle"
};

class PlayerEntity : public testing::TestWithParam<EntityCase>
{
};

// The game's player is the ped or the vehicle he sits in, whatever the camera follows.
TEST_P(PlayerEntity, IsReadAndMovedWhereTheGameHasHim)
{
    StandIn game;
    // Each setup command must answer "ok" before the link is created, so the link's first scan
    // sees the changed state.
    for (const std::string &command : GetParam().commands)
        ASSERT_EQ(game.command(command), "ok") << command;
    const std::array<float, 3> ped = game.player();
    const std::array<float, 3> vehicle = game.position("vehicle");
    GameLink link;
    ASSERT_TRUE(link.playerKnown());
    const std::array<float, 3> &at = GetParam().cj;
    // In a cutscene or with a null vehicle, the link reads the ped at the start position 1500,
    // -1000, 20. Seated in a vehicle, it reads the vehicle at the position given by "seat".
    EXPECT_EQ(link.playerPosition(), (gamelink::PathPoint{at[0], at[1], at[2]}));

    MapItem target;
    target.kind = gamelink::ItemKind::Snapshot;
    target.x = 0.5f;
    target.y = -0.25f;
    ASSERT_TRUE(link.teleport(target));
    const std::array<float, 3> there{3000.0f, -1500.0f, 0.05f};
    const bool intoVehicle = std::string(GetParam().moved) == "vehicle";
    // Only the entity named in moved goes there. In a vehicle the ped stays and the vehicle moves;
    // otherwise the ped moves and the vehicle stays.
    EXPECT_EQ(game.player(), intoVehicle ? ped : there);
    EXPECT_EQ(game.position("vehicle"), intoVehicle ? there : vehicle);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, PlayerEntity,
    testing::Values(
        EntityCase{"Cutscene", {"cutscene -900 700 3"}, {1500.0f, -1000.0f, 20.0f}, "player"},
        EntityCase{"InVehicle", {"seat -900 700 3"}, {-900.0f, 700.0f, 3.0f}, "vehicle"},
        EntityCase{"InNullVehicle", {"seat null"}, {1500.0f, -1000.0f, 20.0f}, "player"}),
    [](const testing::TestParamInfo<EntityCase> &param) { return param.param.name; });

// Neighbouring ranges of a batch cost one ReadProcessMemory between them; the refresh of the
// demo world asks for far more ranges than it makes calls, and lists what a memory image of the
// same world lists.
TEST(WindowsLink, NeighbouringRangesAreReadInOneCall)
{
    StandIn game({"--scenario", "basic"});
    // The raw reference is kept before ownership moves into the link, so counts can still be read
    // while the link uses the provider.
    auto owned = std::make_unique<CountingMemory>();
    CountingMemory &memory = *owned;
    GameLink link(std::move(owned));
    ASSERT_EQ(link.status(), LinkStatus::Ok);
    Reference reference;
    EXPECT_EQ(link.items(), reference.link->items());

    const CountingMemory::Counts before = memory.counts();
    ASSERT_TRUE(link.refresh());
    const CountingMemory::Counts after = memory.counts();
    // One refresh must attach exactly once and make fewer memory calls than ranges requested,
    // which can hold only if ranges were merged into shared calls.
    EXPECT_EQ(after.attaches - before.attaches, 1);
    EXPECT_LT(after.memoryCalls - before.memoryCalls, after.ranges - before.ranges);
    std::printf("one refresh of the basic world: %ld ranges in %ld batches, %ld calls\n",
                after.ranges - before.ranges, after.batches - before.batches,
                after.memoryCalls - before.memoryCalls);

    // Four ranges side by side and one far off: two calls, each range with its own bytes.
    ASSERT_EQ(memory.attach(GameLink::windowTitle), gamelink::AttachResult::Attached);
    std::array<std::uint32_t, 5> values{};
    const std::uint32_t addresses[] = {
        gamelink::layout::tagTotal, gamelink::layout::tagCount, gamelink::layout::jumpTablePointer,
        gamelink::layout::jumpTotal, gamelink::layout::playerPointer};
    std::array<gamelink::ReadRange, 5> ranges;
    for (std::size_t i = 0; i < ranges.size(); ++i)
        ranges[i] = {addresses[i], &values[i], 4, false};
    const long callsBefore = memory.counts().memoryCalls;
    memory.readBatch(ranges);
    EXPECT_EQ(memory.counts().memoryCalls - callsBefore, 2);
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        EXPECT_TRUE(ranges[i].delivered) << i;
        std::uint32_t direct = 0;
        // Each batched value is compared with a direct single read of the same address, so a
        // merged call that misplaces bytes between ranges fails.
        ASSERT_TRUE(memory.read(addresses[i], &direct, 4));
        EXPECT_EQ(values[i], direct) << i;
    }
    memory.close();
}

namespace {

struct SituationStep
{
    const char *command;
    const char *undo;
    std::function<void(Scenario &)> same; // the same change in the reference's scenario
    LinkStatus teleport;
};

} // namespace

// The game's situation through the Windows provider: each command of the stand-in read as the
// same change reads from a memory image, locked items alike, and the teleport refused with the
// position read back unchanged.
TEST(WindowsLink, SituationMatchesTheMemoryImageAndRefusesTeleports)
{
    StandIn game({"--scenario", "basic"});
    GameLink live;
    ASSERT_EQ(live.status(), LinkStatus::Ok);
    const MapItem start = live.items().front();
    const SituationStep steps[] = {
        {"view 90", "view 0", [](Scenario &s) { s.cameraForward = Scenario::bearing(90.0f); },
         LinkStatus::Ok},
        {"view 0 0 -1", "view 0",
         [](Scenario &s) {
             s.cameraForward = {0.0f, 0.0f, -1.0f};
         },
         LinkStatus::Ok},
        {"heading 135", "heading 0",
         [](Scenario &s) { s.playerForward = Scenario::bearing(135.0f); }, LinkStatus::Ok},
        {"area 3", "area 0", [](Scenario &s) { s.area = 3; }, LinkStatus::PlayerInside},
        {"pause user", "pause off", [](Scenario &s) { s.userPause = true; },
         LinkStatus::GamePaused},
        {"pause code", "pause off", [](Scenario &s) { s.codePause = true; },
         LinkStatus::GamePaused},
        {"menu on", "menu off", [](Scenario &s) { s.menu = true; }, LinkStatus::GamePaused},
        {"scene on", "scene off", [](Scenario &s) { s.sceneRunning = true; },
         LinkStatus::CutsceneRunning},
        {"cities 0", "cities 2", [](Scenario &s) { s.cities = 0; }, LinkStatus::Ok},
        {"cities 1", "cities 2", [](Scenario &s) { s.cities = 1; }, LinkStatus::Ok},
        {"progress 93.5", "progress 0", [](Scenario &s) { s.progress = 93.5f; }, LinkStatus::Ok},
        {"stat 231 7", "stat 231 1", [](Scenario &s) { s.stats[231] = 7; }, LinkStatus::Ok},
    };
    for (const SituationStep &step : steps) {
        SCOPED_TRACE(step.command);
        ASSERT_EQ(game.command(step.command), "ok");
        // Each step gets a fresh reference built from the basic scenario plus this one change. The
        // live game is returned to the basic state after every step by undo and the move.
        Scenario changed = Scenario::basic();
        step.same(changed);
        auto image = std::make_unique<gamelink::MemoryImage>();
        changed.writeTo(*image);
        GameLink reference(std::move(image));
        ASSERT_TRUE(live.refresh());
        EXPECT_EQ(live.situation(), reference.situation());
        // Seen outdoors before, the live player stays there; the reference never saw him out.
        EXPECT_EQ(live.items().front(), start);
        // Items from the second on must match the reference; the first is the player item, held at
        // start instead.
        EXPECT_EQ(std::vector<MapItem>(live.items().begin() + 1, live.items().end()),
                  std::vector<MapItem>(reference.items().begin() + 1, reference.items().end()));

        const std::array<float, 3> before = game.player();
        const MapItem target = live.items().at(1);
        // The teleport succeeds only when Ok is expected. Otherwise the status becomes the
        // expected refusal and the player must not have moved.
        EXPECT_EQ(live.teleport(target), step.teleport == LinkStatus::Ok);
        EXPECT_EQ(live.status(), step.teleport);
        if (step.teleport != LinkStatus::Ok) {
            EXPECT_EQ(game.player(), before);
        }
        ASSERT_EQ(game.command(step.undo), "ok");
        // Puts the player back at the start position 1500, -1000, 20 so each step begins from the
        // same state.
        ASSERT_EQ(game.command("move 1500 -1000 20"), "ok");
    }
}

// Indoors and in a cutscene the player item stays where he was last seen outdoors.
TEST(WindowsLink, PlayerIsHeldWhileInsideOrInACutscene)
{
    StandIn game({"--scenario", "basic"});
    GameLink live;
    ASSERT_EQ(live.status(), LinkStatus::Ok);
    const MapItem door = live.items().front();
    // Indoors and the cutscene run in turn, each switched off before the next.
    for (const auto &[on, off] :
         {std::pair{"area 3", "area 0"}, std::pair{"scene on", "scene off"}}) {
        SCOPED_TRACE(on);
        ASSERT_EQ(game.command(on), "ok");
        // Moves the player while held; the refresh must still list the player item at door.
        ASSERT_EQ(game.command("move -1400 -2700 1000.5"), "ok");
        ASSERT_TRUE(live.refresh());
        EXPECT_EQ(live.items().front(), door);
        ASSERT_EQ(game.command(off), "ok");
        ASSERT_TRUE(live.refresh());
        // Once released, the refresh reads the new position, so z is 1000.5.
        EXPECT_EQ(live.playerPosition().z, 1000.5f);
        // Moving back to the start makes the player item equal door again, which shows the held
        // item was the last outdoor position.
        ASSERT_EQ(game.command("move 1500 -1000 20"), "ok");
        ASSERT_TRUE(live.refresh());
        EXPECT_EQ(live.items().front(), door);
    }
}
