// The game's situation read across the process boundary from the stand-in game: every field as
// the stand-in's commands set it, the player item held while CJ is inside or in a cutscene, the
// teleport refused with nothing written, and what a refresh costs in memory system calls.

#include "gamelink/GameLink.h"
#include "gamelink/ItemKind.h"
#include "gamelink/LinuxMemory.h"
#include "tests/gamelink/StandinProcess.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>

using gamelink::AttachResult;
using gamelink::GameLink;
using gamelink::GameSituation;
using gamelink::ItemKind;
using gamelink::LinkStatus;
using gamelink::LinuxMemory;
using gamelink::MapItem;

namespace {

class SituationAcrossProcesses : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp returns from it, and gtest then skips the test body.
        if (!std::getenv("DISPLAY"))
            FAIL() << "needs an X display in $DISPLAY (scripts/test.sh starts Xvfb)";
        // A killed game's window may outlive it until the server reads the closed socket.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // A throwaway LinuxMemory checks the title every 10 ms; if the window is still there after
        // 10 s, setup goes on anyway and the assertions below report what they find.
        while (LinuxMemory().attach(GameLink::windowTitle) != AttachResult::NotRunning &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        m_game = std::make_unique<StandinProcess>(std::vector<std::string>{"--scenario", "basic"});
        ASSERT_TRUE(m_game->ready());
        auto memory = std::make_unique<LinuxMemory>();
        // The raw pointer is taken before the move, because std::move empties the unique_ptr.
        m_memory = memory.get();
        m_link = std::make_unique<GameLink>(std::move(memory));
        // One refresh up front, so situation() and items() hold the game's state before any test
        // reads them.
        ASSERT_TRUE(m_link->refresh());
    }

    // An ASSERT inside this void helper only returns from the helper: a command that is not "ok"
    // is recorded as a failure, but the test keeps running.
    void command(const std::string &line) { ASSERT_EQ(m_game->command(line), "ok") << line; }

    std::unique_ptr<StandinProcess> m_game;
    LinuxMemory *m_memory = nullptr;
    std::unique_ptr<GameLink> m_link;
};

// An empty optional never counts as near.
bool near(const std::optional<double> &value, double expected)
{
    return value && std::abs(*value - expected) < 1e-3;
}

struct Step
{
    const char *command;
    std::function<bool(const GameSituation &)> holds;
};

TEST_F(SituationAcrossProcesses, EveryFieldIsReadAsTheGameHoldsIt)
{
    // s refers into the link, so it shows whatever the latest refresh read.
    const GameSituation &s = m_link->situation();
    // A fresh game: outdoors, running, every city open, looking and facing north.
    EXPECT_TRUE(near(s.view, 0.0));
    EXPECT_TRUE(near(s.heading, 0.0));
    EXPECT_EQ(s.area, 0);
    EXPECT_EQ(s.paused, false);
    EXPECT_EQ(s.menu, false);
    EXPECT_EQ(s.cutscene, false);
    EXPECT_EQ(s.cities, 2);
    EXPECT_TRUE(near(s.progress, 0.0));
    EXPECT_EQ(s.counts[gamelink::kindIndex(ItemKind::Snapshot)], (GameSituation::Count{1, 3}));
    EXPECT_TRUE(s.playing());

    // The steps run in order and build on each other: "area 0", "pause off", "menu off" and "scene
    // off" undo the step before them, so reordering changes what each check proves. From the
    // expectations: a three-number view with no horizontal part (0 0 -1) reads as no view at all.
    const Step steps[] = {
        {"view 90", [](const GameSituation &g) { return near(g.view, 90.0); }},
        {"view -0.5 -0.5 -0.7", [](const GameSituation &g) { return near(g.view, 225.0); }},
        {"view 0 0 -1", [](const GameSituation &g) { return !g.view.has_value(); }},
        {"heading 135", [](const GameSituation &g) { return near(g.heading, 135.0); }},
        {"area 3", [](const GameSituation &g) { return g.area == 3 && g.inside(); }},
        {"area 0", [](const GameSituation &g) { return g.area == 0 && g.playing(); }},
        {"pause user", [](const GameSituation &g) { return g.paused == true && g.halted(); }},
        {"pause code", [](const GameSituation &g) { return g.paused == true; }},
        {"pause off", [](const GameSituation &g) { return g.paused == false && g.playing(); }},
        {"menu on", [](const GameSituation &g) { return g.menu == true && g.halted(); }},
        {"menu off", [](const GameSituation &g) { return g.menu == false && g.playing(); }},
        {"scene on", [](const GameSituation &g) { return g.cutscene == true; }},
        {"scene off", [](const GameSituation &g) { return g.cutscene == false && g.playing(); }},
        {"cities 0", [](const GameSituation &g) { return g.cities == 0; }},
        {"progress 93.5", [](const GameSituation &g) { return near(g.progress, 50.0); }},
        {"stat 231 7",
         [](const GameSituation &g) {
             return g.counts[gamelink::kindIndex(ItemKind::Snapshot)] == GameSituation::Count{7, 3};
         }},
        {"stat 243 2",
         [](const GameSituation &g) {
             return g.counts[gamelink::kindIndex(ItemKind::Oyster)] == GameSituation::Count{2, 1};
         }},
    };
    // Each command gets its own refresh, because situation() only changes when the link refreshes.
    for (const Step &step : steps) {
        command(step.command);
        ASSERT_TRUE(m_link->refresh());
        EXPECT_TRUE(step.holds(m_link->situation())) << step.command;
    }
    EXPECT_EQ(m_game->command("pause sideways"), "error pause needs user, code or off");
    EXPECT_EQ(m_game->command("stat 12 1"), "error no int stat 12");
}

// The ped faces 30 before he is seated, and heading 250 is set while he is seated. Reading 250
// while seated and 30 after unseat shows the link reads the vehicle's heading only while he sits
// in it.
TEST_F(SituationAcrossProcesses, HeadingIsThatOfTheVehicleHeSitsIn)
{
    command("heading 30");
    command("seat 100 200 10");
    command("heading 250");
    ASSERT_TRUE(m_link->refresh());
    EXPECT_TRUE(near(m_link->situation().heading, 250.0));
    command("unseat");
    ASSERT_TRUE(m_link->refresh());
    EXPECT_TRUE(near(m_link->situation().heading, 30.0));
}

TEST_F(SituationAcrossProcesses, ARefreshStaysWithinSevenMemoryCalls)
{
    const long before = m_memory->memoryCalls();
    constexpr int refreshes = 20;
    for (int i = 0; i < refreshes; ++i)
        ASSERT_TRUE(m_link->refresh());
    // The average is taken over 20 refreshes so one costly refresh does not fail the test on its
    // own; for example, 140 calls over 20 refreshes gives 7.0, the most that still passes.
    const double perRefresh = static_cast<double>(m_memory->memoryCalls() - before) / refreshes;
    std::printf("memory system calls per refresh: %.1f\n", perRefresh);
    EXPECT_LE(perRefresh, 7.0);
}

struct HoldCase
{
    const char *name;
    const char *on;
    const char *off;
};

class HeldAcrossProcesses : public SituationAcrossProcesses,
                            public ::testing::WithParamInterface<HoldCase>
{
};

TEST_P(HeldAcrossProcesses, PlayerStaysWhereHeWasLastSeenOutdoors)
{
    // front() is the player item, which is taken while the game is still outdoors.
    const MapItem door = m_link->items().front();
    command(GetParam().on);
    // The game moves him far off, 1,000 units up, as an interior or a scene does.
    command("move -1400 -2700 1000.5");
    // Three refreshes show the item is held steady, not just left over from one stale read.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(m_link->refresh());
        EXPECT_EQ(m_link->items().front(), door) << "refresh " << i;
        EXPECT_TRUE(m_link->playerKnown());
    }
    EXPECT_EQ(m_game->player()[2], 1000.5f);
    command(GetParam().off);
    command("move 1520 -980 22");
    ASSERT_TRUE(m_link->refresh());
    EXPECT_NEAR(m_link->playerPosition().x, 1520.0f, 1e-2f);
    EXPECT_NEAR(m_link->playerPosition().z, 22.0f, 1e-2f);
}

INSTANTIATE_TEST_SUITE_P(Situations, HeldAcrossProcesses,
                         testing::Values(HoldCase{"Inside", "area 3", "area 0"},
                                         HoldCase{"Cutscene", "scene on", "scene off"}),
                         [](const auto &p) { return std::string(p.param.name); });

struct RefusalCase
{
    const char *name;
    const char *on;
    const char *off;
    LinkStatus status;
};

class RefusedAcrossProcesses : public SituationAcrossProcesses,
                               public ::testing::WithParamInterface<RefusalCase>
{
};

TEST_P(RefusedAcrossProcesses, TeleportWritesNothing)
{
    // at() throws if the list has fewer than two items, because index 0 is the player.
    const MapItem target = m_link->items().at(1);
    const std::array<float, 3> before = m_game->player();
    command(GetParam().on);
    EXPECT_FALSE(m_link->teleport(target));
    EXPECT_EQ(m_link->status(), GetParam().status);
    // The whole position is compared exactly, since a refused teleport must write nothing at all.
    EXPECT_EQ(m_game->player(), before);

    // Back in play, the same teleport lands.
    command(GetParam().off);
    // The same target is used again with no refresh in between.
    EXPECT_TRUE(m_link->teleport(target));
    EXPECT_NEAR(m_game->player()[0], target.x, 1e-2f);
}

INSTANTIATE_TEST_SUITE_P(
    Situations, RefusedAcrossProcesses,
    testing::Values(
        RefusalCase{"Inside", "area 3", "area 0", LinkStatus::PlayerInside},
        RefusalCase{"PausedByThePlayer", "pause user", "pause off", LinkStatus::GamePaused},
        RefusalCase{"PausedByTheGame", "pause code", "pause off", LinkStatus::GamePaused},
        RefusalCase{"MenuOpen", "menu on", "menu off", LinkStatus::GamePaused},
        RefusalCase{"Cutscene", "scene on", "scene off", LinkStatus::CutsceneRunning}),
    [](const auto &p) { return std::string(p.param.name); });

// Cities 0 locks all six items. Cities 1 opens San Fierro's horseshoe and jump, which leaves 4:
// the three Las Venturas items plus the corner oyster. Cities 2 opens the rest.
TEST_F(SituationAcrossProcesses, LockedItemsOpenWhenTheStatRises)
{
    // The basic world has a horseshoe and a jump in San Fierro, a snapshot, a horseshoe and a
    // jump in Las Venturas, and an oyster at its outline's corner (-3000, 3000), which the game's
    // test counts inside.
    const auto locked = [&] {
        int n = 0;
        // locked is a bool, so summing it counts the items that have it set.
        for (const MapItem &item : m_link->items())
            n += item.locked;
        return n;
    };
    EXPECT_EQ(locked(), 0);
    command("cities 0");
    ASSERT_TRUE(m_link->refresh());
    EXPECT_EQ(locked(), 6);
    command("cities 1");
    ASSERT_TRUE(m_link->refresh());
    EXPECT_EQ(locked(), 4);
    command("cities 2");
    ASSERT_TRUE(m_link->refresh());
    EXPECT_EQ(locked(), 0);
}

} // namespace
