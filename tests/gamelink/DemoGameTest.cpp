// The demo game as a process, seen through the link as the map sees it: the full set of
// collectibles, a player on the move, collectibles that vanish where he passes, a teleport
// that the drive goes on from, and the quick looks between two refreshes.

#include "gamelink/GameLink.h"
#include "gamelink/ItemKind.h"
#include "gamelink/LinuxMemory.h"
#include "tests/gamelink/StandinProcess.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <thread>

using gamelink::GameLink;
using gamelink::ItemKind;
using gamelink::MapItem;
using gamelink::PathPoint;

namespace {

using Clock = std::chrono::steady_clock;

// World units: the demo collects within 40 of the player.
constexpr float collectRadius = 40.0f;

float worldDistance(const PathPoint &a, float x, float y)
{
    return std::hypot(a.x - x, a.y - y);
}

// Distance in world units from (x, y) to the segment a-b.
float toSegment(const PathPoint &a, const PathPoint &b, float x, float y)
{
    const float ax = a.x, ay = a.y;
    const float dx = b.x - ax, dy = b.y - ay;
    const float length2 = dx * dx + dy * dy;
    const float t =
        length2 > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / length2, 0.0f, 1.0f) : 0.0f;
    return std::hypot(ax + t * dx - x, ay + t * dy - y);
}

bool listed(const std::vector<MapItem> &items, const MapItem &item)
{
    return std::any_of(items.begin(), items.end(), [&](const MapItem &i) {
        return i.kind == item.kind && i.number == item.number;
    });
}

class DemoGame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            FAIL() << "needs an X display in $DISPLAY (scripts/test.sh starts Xvfb)";
        // The window of the last test's game may outlive it until the server reads its socket.
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (gamelink::LinuxMemory().attach(GameLink::windowTitle) !=
                   gamelink::AttachResult::NotRunning &&
               Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        m_game = std::make_unique<StandinProcess>(std::vector<std::string>{"--scenario", "demo"});
        ASSERT_TRUE(m_game->ready());
    }

    std::unique_ptr<StandinProcess> m_game;
    GameLink m_link{std::make_unique<gamelink::LinuxMemory>()};
};

TEST_F(DemoGame, ListsThePlayerAndTheFullSetOfCollectibles)
{
    ASSERT_TRUE(m_link.refresh());
    std::map<std::size_t, int> counts;
    for (const MapItem &item : m_link.items()) {
        ++counts[gamelink::kindIndex(item.kind)];
        EXPECT_LE(std::abs(item.x), 3000.0f);
        EXPECT_LE(std::abs(item.y), 3000.0f);
    }
    EXPECT_EQ(counts[gamelink::kindIndex(ItemKind::CJ)], 1);
    EXPECT_EQ(counts[gamelink::kindIndex(ItemKind::Tag)], 100);
    EXPECT_EQ(counts[gamelink::kindIndex(ItemKind::Snapshot)], 50);
    EXPECT_EQ(counts[gamelink::kindIndex(ItemKind::Horseshoe)], 50);
    EXPECT_EQ(counts[gamelink::kindIndex(ItemKind::Oyster)], 50);
    EXPECT_EQ(counts[gamelink::kindIndex(ItemKind::Jump)], 70);

    // Grouped, not scattered: every quarter of the square holds a different share.
    std::map<int, int> quarters;
    for (const MapItem &item : m_link.items())
        ++quarters[(item.x < 0 ? 0 : 1) + (item.y < 0 ? 0 : 2)];
    int fewest = 1000, most = 0;
    for (const auto &[quarter, n] : quarters) {
        fewest = std::min(fewest, n);
        most = std::max(most, n);
    }
    EXPECT_GT(most, 2 * fewest) << "collectibles look uniformly spread";
}

TEST_F(DemoGame, ThePlayerMovesAndWhatHePassesVanishes)
{
    ASSERT_TRUE(m_link.refresh());
    const std::vector<MapItem> first = m_link.items();
    std::vector<PathPoint> trail{m_link.playerPosition()};
    const MapItem *vanished = nullptr;
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (!vanished && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_TRUE(m_link.refresh());
        trail.push_back(m_link.playerPosition());
        for (const MapItem &item : first) {
            if (item.kind != ItemKind::CJ && !listed(m_link.items(), item)) {
                vanished = &item;
                break;
            }
        }
    }
    ASSERT_GT(worldDistance(trail.front(), trail.back().x, trail.back().y), 10.0f)
        << "the player did not move";
    ASSERT_NE(vanished, nullptr) << "nothing was collected along the drive";
    // It lay within reach of the road the player took.
    const float wx = vanished->x;
    const float wy = vanished->y;
    // The samples cut the road's corners by at most half a step.
    float nearest = 1e9f;
    float longestStep = 0.0f;
    for (std::size_t i = 1; i < trail.size(); ++i) {
        nearest = std::min(nearest, toSegment(trail[i - 1], trail[i], wx, wy));
        longestStep = std::max(longestStep, worldDistance(trail[i - 1], trail[i].x, trail[i].y));
    }
    EXPECT_LE(nearest, collectRadius + longestStep / 2 + 1.0f)
        << "kind " << static_cast<int>(vanished->kind) << " number " << vanished->number;
}

TEST_F(DemoGame, TeleportMovesThePlayerAndTheDriveGoesOnFromThere)
{
    ASSERT_TRUE(m_link.refresh());
    // The collectible farthest from the player: a move there cannot be the drive's own.
    const PathPoint start = m_link.playerPosition();
    MapItem target = m_link.items()[1];
    for (const MapItem &item : m_link.items()) {
        if (item.kind != ItemKind::CJ && item.kind != ItemKind::Oyster &&
            worldDistance(start, item.x, item.y) > worldDistance(start, target.x, target.y))
            target = item;
    }
    const float tx = target.x;
    const float ty = target.y;
    ASSERT_GT(worldDistance(start, tx, ty), 2000.0f);
    ASSERT_TRUE(m_link.teleport(target));

    // Wait until the drive has moved on from the landing place.
    PathPoint now = start;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_TRUE(m_link.refresh());
        now = m_link.playerPosition();
    } while (worldDistance(now, tx, ty) < 20.0f && Clock::now() < deadline);
    EXPECT_GE(worldDistance(now, tx, ty), 20.0f) << "the player stopped where he landed";
    EXPECT_LT(worldDistance(now, tx, ty), 600.0f) << "the player went back to the old road";
    EXPECT_FALSE(listed(m_link.items(), target)) << "the collectible he landed on is still there";
}

TEST_F(DemoGame, PausesOnceEarlyAndGoesIndoorsAtADoorOfItsLoop)
{
    ASSERT_TRUE(m_link.refresh());
    EXPECT_TRUE(m_link.situation().playing());
    // Put him a little short of the door: the drive goes on from there and in through it.
    ASSERT_EQ(m_game->command("move 700 -1500 20"), "ok");
    const auto deadline = Clock::now() + std::chrono::seconds(40);
    bool wentIn = false, cameOut = false, halted = false;
    int pauses = 0;
    PathPoint outdoors = m_link.playerPosition();
    std::array<float, 3> frozen{};
    while (!(cameOut && pauses > 0 && !halted) && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_TRUE(m_link.refresh());
        const gamelink::GameSituation &s = m_link.situation();
        if (s.inside()) {
            wentIn = true;
            // The game has him far off and high up; the map keeps him where it last saw him
            // outdoors, by the door. The stand-in is asked after the refresh: only while he is
            // still inside does its answer speak of the interior.
            EXPECT_EQ(m_link.playerPosition().x, outdoors.x);
            EXPECT_EQ(m_link.playerPosition().y, outdoors.y);
            EXPECT_LT(worldDistance(outdoors, 800.0f, -1500.0f), 60.0f);
            const std::array<float, 3> inGame = m_game->player();
            ASSERT_TRUE(m_link.refresh());
            if (m_link.situation().inside()) {
                EXPECT_GT(inGame[2], 900.0f);
            }
        } else if (wentIn && !cameOut) {
            cameOut = true;
            EXPECT_LT(worldDistance(m_link.playerPosition(), 800.0f, -1500.0f), 100.0f);
        } else {
            outdoors = m_link.playerPosition();
        }
        if (s.halted() && !halted) {
            ++pauses;
            frozen = m_game->player();
        } else if (s.halted()) {
            // Still paused after the position was asked for: nothing moved meanwhile.
            const std::array<float, 3> now = m_game->player();
            ASSERT_TRUE(m_link.refresh());
            if (m_link.situation().halted()) {
                EXPECT_EQ(now, frozen) << "the player moved in a paused game";
            }
        }
        halted = s.halted();
    }
    EXPECT_TRUE(wentIn) << "the drive never went indoors";
    EXPECT_TRUE(cameOut) << "the drive never came out";
    EXPECT_EQ(pauses, 1);
    // Out again, the drive goes on from the door.
    const PathPoint out = m_link.playerPosition();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(m_link.refresh());
    EXPECT_GT(worldDistance(out, m_link.playerPosition().x, m_link.playerPosition().y), 5.0f);
}

// Between two refreshes, a quick look follows the drive for one memory call and no word to the X
// server; one that gives way (the way to him moved) leaves it to the next refresh.
TEST_F(DemoGame, QuickLooksFollowTheDriveAtOneCallEach)
{
    auto owned = std::make_unique<gamelink::LinuxMemory>();
    const gamelink::LinuxMemory &memory = *owned;
    GameLink link(std::move(owned));
    ASSERT_TRUE(link.refresh());
    const long lookups = memory.windowLookups();
    const PathPoint start = link.playerPosition();
    int quick = 0;
    for (int i = 0; i < 20; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const long before = memory.memoryCalls();
        if (link.refreshPlayer()) {
            ++quick;
            EXPECT_EQ(memory.memoryCalls() - before, 1) << "look " << i;
            EXPECT_EQ(link.items().front().kind, ItemKind::CJ);
        } else {
            ASSERT_TRUE(link.refresh());
        }
    }
    EXPECT_GE(quick, 15);
    EXPECT_EQ(memory.windowLookups(), lookups);
    EXPECT_GT(worldDistance(start, link.playerPosition().x, link.playerPosition().y), 5.0f)
        << "the quick looks did not see him drive";
    // What the quick looks saw is where a refresh finds him.
    ASSERT_EQ(m_game->command("pause user"), "ok");
    ASSERT_TRUE(link.refresh());
    const PathPoint refreshed = link.playerPosition();
    ASSERT_TRUE(link.refreshPlayer());
    EXPECT_EQ(link.playerPosition().x, refreshed.x);
    EXPECT_EQ(link.playerPosition().y, refreshed.y);
}

} // namespace
