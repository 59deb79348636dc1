/*
 * Tests the scan side of GameLink against a simulated memory image that LinkOnImage builds from a
 * Scenario. Most tests lay out a world of a player, a pickup array, a tag table and a jump pool.
 * Some then damage the image with markUnreadable or poke, and each calls refresh and compares the
 * item list with what the tables should yield. The list is the player first, then pickups, tags
 * and jumps in table order. Other tests inspect the image's access log: read counts and sizes,
 * attaches matched by closes, and releases that are only ever read at their signature addresses.
 */
#include "gamelink/GameLayout.h"
#include "tests/gamelink/GameLinkFixture.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using gamelink::AttachResult;
using gamelink::GameRelease;
using gamelink::ItemKind;
using gamelink::LinkStatus;
using gamelink::MapItem;
using gamelink::MemoryImage;
using scenario::Scenario;
namespace L = gamelink::layout;

namespace {

// Drops the first item, which the cases check separately as CJ, and reduces the rest to (kind,
// number) pairs. Cases then compare only which records were listed and how each was numbered. An
// empty list gives an empty result, because the loop starts at 1.
std::vector<std::pair<ItemKind, int>> listed(const std::vector<MapItem> &items)
{
    std::vector<std::pair<ItemKind, int>> result;
    for (std::size_t i = 1; i < items.size(); ++i)
        result.emplace_back(static_cast<ItemKind>(items[i].kind), items[i].number);
    return result;
}

// The player stands away from the origin, so a position actually read, such as (600, -1200, 30),
// can be told apart from the (0, 0, 0) the link shows before any successful read.
Scenario withPlayerOnly()
{
    Scenario s;
    s.player = {600.0f, -1200.0f, 30.0f};
    return s;
}

// Address of pickup record i: the array base plus i strides of pickupSize. The unreadable-page
// case marks pickupRecord(100) and the 127 records after it.
std::uint32_t pickupRecord(std::uint32_t i)
{
    return L::pickupArray + i * L::pickupSize;
}

// Address of the entity the scenario places for tag t, at a 0x20 stride from
// Scenario::tagEntities; UnreadableTagEntityIsPassedOver marks bytes 8 to 11 of entity 2.
std::uint32_t tagEntity(std::uint32_t t)
{
    return Scenario::tagEntities + t * 0x20;
}

// Address of the record in pool slot j, counted from jumpTableStart. The pool header is reached
// through jumpTableAddress instead, as UnreadablePoolHeaderSkipsJumps shows.
std::uint32_t jumpRecord(std::uint32_t j)
{
    return Scenario::jumpTableStart + j * L::jumpSize;
}

} // namespace

// End-to-end check of the basic scenario. Pickups get per-kind numbers that keep gaps: Snapshot 0,
// then Snapshot 2. Tags 0, 2, 3 and jumps 0, 4 also skip the records that are not listed.
TEST(GameLinkScan, ListsTheBasicWorldExactlyInTableOrder)
{
    LinkOnImage game(Scenario::basic());
    ASSERT_TRUE(game.link->refresh());
    EXPECT_EQ(game.link->status(), LinkStatus::Ok);

    // Pickup positions are written in eighths of a world unit, so pickup(8000) is 1000.0f and
    // pickup(40) is 5.0f.
    const auto pickup = [](int v) { return static_cast<float>(v) / 8.0f; };
    const std::vector<MapItem> expected = {
        mapItem(ItemKind::CJ, 1500.0f, -1000.0f, 20.0f, 0),
        mapItem(ItemKind::Snapshot, pickup(8000), pickup(8000), pickup(80), 0),
        mapItem(ItemKind::Horseshoe, pickup(-16000), pickup(4000), pickup(160), 0),
        mapItem(ItemKind::Oyster, -3000.0f, 3000.0f, 0.0f, 0),
        mapItem(ItemKind::Snapshot, pickup(4000), pickup(-12000), pickup(40), 2),
        mapItem(ItemKind::Horseshoe, pickup(12000), pickup(16000), pickup(400), 1),
        mapItem(ItemKind::Tag, 100.0f, 200.0f, 10.0f, 0, 0.5f),
        mapItem(ItemKind::Tag, 2000.0f, -2500.0f, 5.0f, 2, -2.0f),
        mapItem(ItemKind::Tag, -300.0f, -400.0f, 30.0f, 3, 3.0f),
        mapItem(ItemKind::Jump, -2000.0f, 1000.0f, 50.0f, 0),
        mapItem(ItemKind::Jump, 2500.0f, 2500.0f, 80.0f, 4),
    };
    const auto &items = game.link->items();
    ASSERT_EQ(items.size(), expected.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        // A copy, so the heading of the matrix-placed tag can be normalised before the whole item
        // is compared exactly.
        MapItem actual = items[i];
        // A matrix-placed tag's heading comes back through atan2 and is not exact.
        if (actual.kind == ItemKind::Tag && actual.number == 3) {
            EXPECT_NEAR(actual.heading, 3.0f, 1e-6f);
            // Once the near check has passed, the heading is pinned so that EXPECT_EQ still
            // compares every other field bit for bit.
            actual.heading = 3.0f;
        }
        EXPECT_EQ(actual, expected[i]);
    }
    // playerPosition must agree with the CJ item at the head of the list.
    const gamelink::PathPoint p = game.link->playerPosition();
    EXPECT_EQ(p, (gamelink::PathPoint{1500.0f, -1000.0f, 20.0f}));
}

// edit shapes the Scenario before the image is built; tweak alters the built image, for example to
// make a span unreadable. expected leaves out the player.
struct ScanCase
{
    const char *name;
    std::function<void(Scenario &)> edit;
    std::function<void(MemoryImage &)> tweak;
    std::vector<std::pair<ItemKind, int>> expected; // after the player
};

class GameLinkScanCases : public testing::TestWithParam<ScanCase>
{
};

// Every case starts from the lone player and asserts that CJ heads the list whatever the tables
// hold, so a failure in a table never removes the player.
TEST_P(GameLinkScanCases, ListsWhatTheTablesSay)
{
    Scenario s = withPlayerOnly();
    GetParam().edit(s);
    LinkOnImage game(s, GetParam().tweak);
    ASSERT_TRUE(game.link->refresh());
    ASSERT_FALSE(game.link->items().empty());
    EXPECT_EQ(game.link->items().front().kind, ItemKind::CJ);
    EXPECT_EQ(listed(game.link->items()), GetParam().expected);
}

namespace {

using scenario::Jump;
using scenario::Pickup;
using scenario::Tag;

// Four tags along the x axis, with state 0 and no matrix, all of which are listed while the tag
// scan runs.
void fourTags(Scenario &s)
{
    for (float x : {100.0f, 200.0f, 300.0f, 400.0f})
        s.tags.push_back(Tag{x, 0.0f, 0.0f, 0.0f, 0, false});
}

// Four jumps along the x axis, none done.
void fourJumps(Scenario &s)
{
    for (float x : {100.0f, 200.0f, 300.0f, 400.0f})
        s.jumps.push_back(Jump{x, 0.0f, 0.0f, 0});
}

const ScanCase scanCases[] = {
    {"PlayerAlone", [](Scenario &) {}, {}, {}},
    {"SnapshotNumbersKeepTheirGaps",
     [](Scenario &s) {
         // Thirteen pickups. Snapshot models sit at 5 (state 2), 9 (state 0) and 12 (state 3), and
         // model 1240 sits at 7. Only index 12 is listed, and it gets number 2 because it is the
         // third snapshot-model record. The number counts every record of that model, listed or
         // not.
         s.pickups.resize(13);
         s.pickups[5] = {0, 0, 0, L::modelSnapshot, 2};
         s.pickups[7] = {0, 0, 0, 1240, 3};
         s.pickups[9] = {0, 0, 0, L::modelSnapshot, 0};
         s.pickups[12] = {0, 0, 0, L::modelSnapshot, 3};
     },
     {},
     {{ItemKind::Snapshot, 2}}},
    {"OtherModelsLeaveCountersAlone",
     [](Scenario &s) {
         // The model-955 record between the two horseshoes does not advance their counter, so they
         // are numbered 0 and 1; the oyster is listed in state 20.
         s.pickups = {{0, 0, 0, L::modelHorseshoe, 3},
                      {0, 0, 0, 955, 3},
                      {0, 0, 0, L::modelHorseshoe, 3},
                      {0, 0, 0, L::modelOyster, 20}};
     },
     {},
     {{ItemKind::Horseshoe, 0}, {ItemKind::Horseshoe, 1}, {ItemKind::Oyster, 0}}},
    {"OnlyStates3And20AreListed",
     [](Scenario &s) {
         // States just around 3 and 20 (2, 4, 19, 21) and the extremes 0 and 255 are all left out,
         // so only the first two oysters are listed.
         for (int state : {3, 20, 0, 2, 4, 19, 21, 255})
             s.pickups.push_back({0, 0, 0, L::modelOyster, static_cast<std::uint8_t>(state)});
     },
     {},
     {{ItemKind::Oyster, 0}, {ItemKind::Oyster, 1}}},
    {"PickupKindsMixAsTheyLie",
     [](Scenario &s) {
         // Kinds interleave in array order while each keeps its own counter: oyster 0, snapshot 0,
         // oyster 1.
         s.pickups = {{0, 0, 0, L::modelOyster, 3},
                      {0, 0, 0, L::modelSnapshot, 3},
                      {0, 0, 0, L::modelOyster, 3}};
     },
     {},
     {{ItemKind::Oyster, 0}, {ItemKind::Snapshot, 0}, {ItemKind::Oyster, 1}}},
    // The game counts a tag as sprayed once its alpha is above 228: up to there it is still to do.
    {"TagStateUpTo228IsListed",
     [](Scenario &s) {
         // The comma operator runs fourTags twice, giving eight tags. Those with states 229, 255
         // and 230 are dropped, and 226, 227, 228, 0 and 100 stay, keeping their indices 0, 1, 2,
         // 5 and 6.
         fourTags(s), fourTags(s);
         const std::uint8_t states[] = {226, 227, 228, 229, 255, 0, 100, 230};
         for (std::size_t t = 0; t < s.tags.size(); ++t)
             s.tags[t].state = states[t];
         // A sprayed count of 3 keeps the tag scan on, as in TagsSprayedBelowTheTotalScansTags.
         s.tagCount = 3;
     },
     {},
     {{ItemKind::Tag, 0},
      {ItemKind::Tag, 1},
      {ItemKind::Tag, 2},
      {ItemKind::Tag, 5},
      {ItemKind::Tag, 6}}},
    {"TagsSprayedBelowTheTotalScansTags",
     [](Scenario &s) { fourTags(s), s.tagCount = 3; },
     {},
     {{ItemKind::Tag, 0}, {ItemKind::Tag, 1}, {ItemKind::Tag, 2}, {ItemKind::Tag, 3}}},
    {"TagsSprayedAtTheTotalSkipTags", [](Scenario &s) { fourTags(s), s.tagCount = 4; }, {}, {}},
    {"TagsSprayedAllOnesSkipTags",
     [](Scenario &s) { fourTags(s), s.tagCount = 0xFFFFFFFF; },
     {},
     {}},
    {"TagTotalAllOnesSkipsTags", [](Scenario &s) { fourTags(s), s.tagTotal = 0xFFFFFFFF; }, {}, {}},
    {"JumpDoneByteHidesJump",
     [](Scenario &s) {
         // Both done values, 1 and 128, hide their jumps, so any nonzero done byte counts. The
         // hidden jumps still hold their ranks, which leaves jumps 0 and 3 numbered as such. A
         // jumpCount of 2 keeps the jump scan on.
         fourJumps(s);
         s.jumps[1].done = 1;
         s.jumps[2].done = 128;
         s.jumpCount = 2;
     },
     {},
     {{ItemKind::Jump, 0}, {ItemKind::Jump, 3}}},
    {"JumpsDoneBelowTheTotalScansJumps",
     [](Scenario &s) { fourJumps(s), s.jumpCount = 3; },
     {},
     {{ItemKind::Jump, 0}, {ItemKind::Jump, 1}, {ItemKind::Jump, 2}, {ItemKind::Jump, 3}}},
    {"JumpsDoneAtTheTotalSkipJumps", [](Scenario &s) { fourJumps(s), s.jumpCount = 4; }, {}, {}},
    {"JumpTotalStopsAtItsRank",
     [](Scenario &s) { fourJumps(s), s.jumpTotal = 2; },
     {},
     {{ItemKind::Jump, 0}, {ItemKind::Jump, 1}}},
    {"JumpTotal257SkipsJumps", [](Scenario &s) { fourJumps(s), s.jumpTotal = 257; }, {}, {}},
    {"UnreadableTagTotalSkipsTagsOnly",
     [](Scenario &s) { fourTags(s), fourJumps(s); },
     [](MemoryImage &m) { m.markUnreadable(L::tagTotal, 4); },
     {{ItemKind::Jump, 0}, {ItemKind::Jump, 1}, {ItemKind::Jump, 2}, {ItemKind::Jump, 3}}},
    {"UnreadableJumpTotalSkipsJumpsOnly",
     [](Scenario &s) { fourTags(s), fourJumps(s); },
     [](MemoryImage &m) { m.markUnreadable(L::jumpTotal, 4); },
     {{ItemKind::Tag, 0}, {ItemKind::Tag, 1}, {ItemKind::Tag, 2}, {ItemKind::Tag, 3}}},
    {"CountsOutOfBoundsStillListPickups",
     [](Scenario &s) {
         // With both counts at four, the tag and jump scans are off, but the pickup array is still
         // walked, so each table is judged on its own.
         fourTags(s), fourJumps(s);
         s.tagCount = 4, s.jumpCount = 4;
         s.pickups = {{0, 0, 0, L::modelSnapshot, 3}};
     },
     {},
     {{ItemKind::Snapshot, 0}}},

    // Reads that fail: nothing is built from bytes that no read delivered.
    {"UnreadablePickupPageCostsOnlyItsRecords",
     [](Scenario &s) {
         // 401 pickups, of which records 100 to 227 are made unreadable. The snapshots at 0 and
         // 400 lie outside that span and are both listed, as numbers 0 and 1.
         s.pickups.resize(401);
         s.pickups[0] = {0, 0, 0, L::modelSnapshot, 3};
         s.pickups[400] = {0, 0, 0, L::modelSnapshot, 3};
     },
     [](MemoryImage &m) { m.markUnreadable(pickupRecord(100), 128 * L::pickupSize); },
     {{ItemKind::Snapshot, 0}, {ItemKind::Snapshot, 1}}},
    {"UnreadablePickupRecordIsPassedOver",
     [](Scenario &s) {
         // Only the horseshoe's state byte is unreadable, so that record is passed over while both
         // oysters are still listed as 0 and 1.
         s.pickups = {{0, 0, 0, L::modelOyster, 3},
                      {0, 0, 0, L::modelHorseshoe, 3},
                      {0, 0, 0, L::modelOyster, 3}};
     },
     [](MemoryImage &m) { m.markUnreadable(pickupRecord(1) + L::pickupState, 1); },
     {{ItemKind::Oyster, 0}, {ItemKind::Oyster, 1}}},
    {"UnreadableTagCountSkipsTagsOnly",
     [](Scenario &s) { fourTags(s), fourJumps(s); },
     [](MemoryImage &m) { m.markUnreadable(L::tagCount, 1); },
     {{ItemKind::Jump, 0}, {ItemKind::Jump, 1}, {ItemKind::Jump, 2}, {ItemKind::Jump, 3}}},
    {"UnreadableTagRecordIsPassedOver",
     [](Scenario &s) { fourTags(s); },
     [](MemoryImage &m) { m.markUnreadable(L::tagTable + 1 * L::tagSize + L::tagState, 1); },
     {{ItemKind::Tag, 0}, {ItemKind::Tag, 2}, {ItemKind::Tag, 3}}},
    {"UnreadableTagEntityIsPassedOver",
     [](Scenario &s) { fourTags(s); },
     [](MemoryImage &m) { m.markUnreadable(tagEntity(2) + 8, 4); },
     {{ItemKind::Tag, 0}, {ItemKind::Tag, 1}, {ItemKind::Tag, 3}}},
    {"UnreadableTagMatrixIsPassedOver",
     [](Scenario &s) {
         // Tag 1 takes its position from a matrix. Making four bytes of that matrix's position
         // unreadable drops tag 1 alone.
         fourTags(s);
         s.tags[1].hasMatrix = true;
     },
     [](MemoryImage &m) {
         m.markUnreadable(Scenario::tagMatrices + 1 * 0x40 + L::matrixPosition, 4);
     },
     {{ItemKind::Tag, 0}, {ItemKind::Tag, 2}, {ItemKind::Tag, 3}}},
    {"UnreadableJumpCountSkipsJumps",
     [](Scenario &s) { fourJumps(s); },
     [](MemoryImage &m) { m.markUnreadable(L::jumpCount, 4); },
     {}},
    {"UnreadableJumpTablePointerSkipsJumps",
     [](Scenario &s) { fourJumps(s); },
     [](MemoryImage &m) { m.markUnreadable(L::jumpTablePointer, 4); },
     {}},
    {"UnreadablePoolHeaderSkipsJumps",
     [](Scenario &s) { fourJumps(s); },
     [](MemoryImage &m) { m.markUnreadable(Scenario::jumpTableAddress + L::poolCapacity, 4); },
     {}},
    {"UnreadableByteMapSkipsJumps",
     [](Scenario &s) { fourJumps(s); },
     [](MemoryImage &m) { m.markUnreadable(Scenario::jumpByteMap + 200, 1); },
     {}},
    {"PoolCapacity69SkipsJumps", [](Scenario &s) { fourJumps(s), s.jumpCapacity = 69; }, {}, {}},
    {"PoolCapacity4097SkipsJumps",
     [](Scenario &s) { fourJumps(s), s.jumpCapacity = 4097; },
     {},
     {}},
    {"PoolCapacityAllOnesSkipsJumps",
     [](Scenario &s) { fourJumps(s), s.jumpCapacity = 0xFFFFFFFF; },
     {},
     {}},
    {"PoolCapacity70ScansJumps",
     [](Scenario &s) { fourJumps(s), s.jumpCapacity = 70; },
     {},
     {{ItemKind::Jump, 0}, {ItemKind::Jump, 1}, {ItemKind::Jump, 2}, {ItemKind::Jump, 3}}},
    {"PoolCapacity4096ScansJumps",
     [](Scenario &s) { fourJumps(s), s.jumpCapacity = 4096, s.jumpFirstSlot = 4094; },
     {},
     {{ItemKind::Jump, 0}, {ItemKind::Jump, 1}, {ItemKind::Jump, 2}, {ItemKind::Jump, 3}}},

    // A position that is no number: the record counts as unreadable.
    {"JumpAtNanIsPassedOver",
     [](Scenario &s) {
         // A NaN y is enough to drop jump 1; its neighbours keep their numbers.
         fourJumps(s);
         s.jumps[1].y = std::numeric_limits<float>::quiet_NaN();
     },
     {},
     {{ItemKind::Jump, 0}, {ItemKind::Jump, 2}, {ItemKind::Jump, 3}}},
    {"TagAtInfinityIsPassedOver",
     [](Scenario &s) {
         // An infinite z drops tag 2 just as an unreadable one would.
         fourTags(s);
         s.tags[2].z = std::numeric_limits<float>::infinity();
     },
     {},
     {{ItemKind::Tag, 0}, {ItemKind::Tag, 1}, {ItemKind::Tag, 3}}},
    {"MatrixTagAtNanIsPassedOver",
     [](Scenario &s) {
         // The finiteness check also covers positions that come from a matrix, and a NaN with its
         // sign bit set is rejected as well.
         fourTags(s);
         s.tags[0].hasMatrix = true;
         s.tags[0].x = -std::numeric_limits<float>::quiet_NaN();
     },
     {},
     {{ItemKind::Tag, 1}, {ItemKind::Tag, 2}, {ItemKind::Tag, 3}}},
    {"UnreadableJumpRecordIsPassedOver",
     [](Scenario &s) { fourJumps(s); },
     [](MemoryImage &m) { m.markUnreadable(jumpRecord(2) + L::jumpDone, 1); },
     {{ItemKind::Jump, 0}, {ItemKind::Jump, 1}, {ItemKind::Jump, 3}}},
};

} // namespace

// Each instance is named after its case, so a failure reports which table layout broke.
INSTANTIATE_TEST_SUITE_P(Tables, GameLinkScanCases, testing::ValuesIn(scanCases),
                         [](const auto &p) { return std::string(p.param.name); });

// firstSlot is the pool slot of the first live jump. stale is the number of records from an
// earlier load that lie in the slots just before it.
struct PoolCase
{
    const char *name;
    std::uint32_t firstSlot; // of the live jumps
    std::size_t stale;       // records of an earlier load just before them
};

class GameLinkJumpPool : public testing::TestWithParam<PoolCase>
{
};

// A save loaded again fills the pool's next free slots and leaves the records of the earlier load
// in the slots it emptied: only occupied slots count, numbered by their rank.
TEST_P(GameLinkJumpPool, ListsOccupiedSlotsByRank)
{
    // 70 live jumps, where every j with j % 3 == 1 is done. The stale copies lie elsewhere and
    // have their done flags inverted, so reading a stale slot would change the expected list.
    Scenario s = withPlayerOnly();
    for (int j = 0; j < 70; ++j)
        s.jumps.push_back(Jump{10.0f * static_cast<float>(j), -5.0f, 1.0f,
                               static_cast<std::uint8_t>(j % 3 == 1)});
    // The earlier load's copies: other places, and done where the live ones are not.
    for (std::size_t k = 0; k < GetParam().stale; ++k)
        s.staleJumps.push_back(Jump{-7.0f * static_cast<float>(k), 99.0f, 2.0f,
                                    static_cast<std::uint8_t>(k % 3 != 1)});
    // The stale records fill the slots before firstSlot; the live ones follow from firstSlot.
    s.jumpFirstSlot = GetParam().firstSlot;
    LinkOnImage game(s);
    ASSERT_TRUE(game.link->refresh());

    // Slot order, so across the wrap the ranks start with the live jumps in the lowest slots.
    std::vector<std::pair<std::uint32_t, std::size_t>> bySlot; // slot, index of the live jump
    // s.jumpSlot gives the slot holding live jump j. Sorting by slot gives rank order, so a jump
    // placed after the wrap ranks ahead of jumps placed before it.
    for (std::size_t j = 0; j < s.jumps.size(); ++j)
        bySlot.emplace_back(s.jumpSlot(j), j);
    std::sort(bySlot.begin(), bySlot.end());
    std::vector<MapItem> expected;
    for (std::size_t rank = 0; rank < bySlot.size(); ++rank) {
        const Jump &jump = s.jumps[bySlot[rank].second];
        // A done jump is left out but still takes its rank, so the listed numbers skip, for
        // example 0, 2, 3 for the first slots.
        if (jump.done == 0)
            expected.push_back(
                mapItem(ItemKind::Jump, jump.x, jump.y, jump.z, static_cast<int>(rank)));
    }
    const auto &items = game.link->items();
    ASSERT_FALSE(items.empty());
    // Compares the whole items after the player, positions included, so stale positions would also
    // fail the test.
    EXPECT_EQ(std::vector<MapItem>(items.begin() + 1, items.end()), expected);
}

INSTANTIATE_TEST_SUITE_P(Slots, GameLinkJumpPool,
                         testing::Values(PoolCase{"FreshGame", 0, 0},
                                         PoolCase{"SecondLoadAfterStale", 70, 70},
                                         PoolCase{"ThirdLoad", 140, 140},
                                         PoolCase{"AcrossTheWrap", 220, 150}),
                         [](const auto &p) { return std::string(p.param.name); });

// total is a signed 64-bit value so cases can sit beyond the table; listed is how many records
// from index 0 are expected.
struct TotalCase
{
    const char *name;
    std::int64_t total;
    std::size_t listed; // the records 0..listed-1
};

class GameLinkTagTotal : public testing::TestWithParam<TotalCase>
{
};

// The game's own number of tags says how many records to walk, up to the table's 150; a total
// beyond that is no count the game keeps.
TEST_P(GameLinkTagTotal, WalksThatManyRecords)
{
    // 150 tags, one for each record of the table. A sprayed count of 0 means the count never
    // blocks the scan, so only the total limits how far it walks.
    Scenario s = withPlayerOnly();
    for (int t = 0; t < 150; ++t)
        s.tags.push_back(Tag{static_cast<float>(t), 5.0f, 1.0f, 0.0f, 0, false});
    s.tagTotal = GetParam().total;
    s.tagCount = 0;
    LinkOnImage game(s);
    ASSERT_TRUE(game.link->refresh());
    std::vector<std::pair<ItemKind, int>> expected;
    for (std::size_t t = 0; t < GetParam().listed; ++t)
        expected.emplace_back(ItemKind::Tag, static_cast<int>(t));
    EXPECT_EQ(listed(game.link->items()), expected);
}

// 151 yields nothing at all rather than 150: a total above the table's room stops the tag scan
// instead of being clamped.
INSTANTIATE_TEST_SUITE_P(Totals, GameLinkTagTotal,
                         testing::Values(TotalCase{"None", 0, 0},
                                         TotalCase{"TheGames100", 100, 100},
                                         TotalCase{"TheTablesRoom", 150, 150},
                                         TotalCase{"BeyondTheRoom", 151, 0}),
                         [](const auto &p) { return std::string(p.param.name); });

class GameLinkJumpTotal : public testing::TestWithParam<TotalCase>
{
};

// Lays out total jumps, none done, and expects every one listed in order from 0, up to the 256 of
// ThePoolsRoom.
TEST_P(GameLinkJumpTotal, ListsThatManyOccupiedSlots)
{
    Scenario s = withPlayerOnly();
    for (std::int64_t j = 0; j < GetParam().total; ++j)
        s.jumps.push_back(Jump{static_cast<float>(j), -5.0f, 1.0f, 0});
    LinkOnImage game(s);
    ASSERT_TRUE(game.link->refresh());
    std::vector<std::pair<ItemKind, int>> expected;
    for (std::size_t j = 0; j < GetParam().listed; ++j)
        expected.emplace_back(ItemKind::Jump, static_cast<int>(j));
    EXPECT_EQ(listed(game.link->items()), expected);
}

INSTANTIATE_TEST_SUITE_P(Totals, GameLinkJumpTotal,
                         testing::Values(TotalCase{"TheGames70", 70, 70},
                                         TotalCase{"ThePoolsRoom", 256, 256}),
                         [](const auto &p) { return std::string(p.param.name); });

// A jump's place is the middle of its start box, for the marker and the teleport alike: its max
// corner lies half the box off the ramp.
TEST(GameLinkScan, JumpLiesAtTheMiddleOfItsStartBox)
{
    // One default jump, whose start box the tweak then overwrites.
    Scenario s = withPlayerOnly();
    s.jumps.push_back(Jump{});
    // The box is poked after the scenario has been laid out, so it replaces whatever record 0
    // held.
    LinkOnImage game(s, [](MemoryImage &m) {
        const std::uint32_t record = jumpRecord(0);
        // Min corner (1190, -610, 10) and max corner (1210, -590, 14); the middle is (1200, -600,
        // 12), and the max corner is 10 units off it on x and y.
        const float box[6] = {1190.0f, -610.0f, 10.0f, 1210.0f, -590.0f, 14.0f}; // 20 wide
        m.poke(record + L::jumpStartMin, box, sizeof box);
    });
    ASSERT_TRUE(game.link->refresh());
    const auto &items = game.link->items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1], mapItem(ItemKind::Jump, 1200.0f, -600.0f, 12.0f, 0));

    // The teleport goes to the same middle, raised by the teleport lift of 0.05, which gives 12.05
    // on z.
    ASSERT_TRUE(game.link->teleport(items[1]));
    const auto written = game.image->peekValue<std::array<float, 3>>(Scenario::playerMatrixAddress +
                                                                     L::matrixPosition);
    EXPECT_FLOAT_EQ(written[0], 1200.0f);
    EXPECT_FLOAT_EQ(written[1], -600.0f);
    EXPECT_FLOAT_EQ(written[2], 12.05f);
}

// Four live jumps in slots 250 to 253, with identical stale copies. The scan must read exactly
// those four records as one block from slot 250, not the whole 256-slot table.
TEST(GameLinkScan, ReadsOnlyTheOccupiedJumpRecords)
{
    Scenario s = withPlayerOnly();
    fourJumps(s);
    s.staleJumps = s.jumps;
    s.jumpFirstSlot = 250; // slots 250..253
    LinkOnImage game(s);
    ASSERT_TRUE(game.link->refresh());
    EXPECT_EQ(listed(game.link->items()).size(), 4u);
    int recordReads = 0;
    for (const auto &access : game.image->accesses()) {
        // Only reads that fall within the 256 record slots count; reads of the header and byte map
        // lie outside this range.
        if (access.address >= Scenario::jumpTableStart &&
            access.address < Scenario::jumpTableStart + 256 * L::jumpSize) {
            ++recordReads;
            EXPECT_EQ(access.address, jumpRecord(250));
            EXPECT_EQ(access.size, 4 * L::jumpSize);
        }
    }
    EXPECT_EQ(recordReads, 1);
}

// The heading patterns cover negative zero, a NaN with a payload, a denormal and pi. Each must
// come back with the same bits, so the tag heading may not pass through any arithmetic.
TEST(GameLinkScan, TagHeadingIsCopiedBitForBit)
{
    const std::uint32_t patterns[] = {0x80000000u /* -0 */, 0x7FC12345u /* NaN payload */,
                                      0x00000001u /* denormal */, 0x40490FDBu /* pi */};
    Scenario s = withPlayerOnly();
    for (std::uint32_t bits : patterns)
        s.tags.push_back(Tag{1.0f, 2.0f, 3.0f, std::bit_cast<float>(bits), 0, false});
    LinkOnImage game(s);
    ASSERT_TRUE(game.link->refresh());
    const auto &items = game.link->items();
    ASSERT_EQ(items.size(), 1 + std::size(patterns));
    for (std::size_t i = 0; i < std::size(patterns); ++i)
        EXPECT_EQ(std::bit_cast<std::uint32_t>(items[i + 1].heading), patterns[i]) << i;
    // The player item carries a heading of all-zero bits.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(items[0].heading), 0u);
}

// Checks that each table's first address is read exactly once and in a block larger than 68 bytes.
// No read may be larger than the full pickup array, and all accesses must be reads.
TEST(GameLinkScan, ReadsEachTableInOneGoAndClosesEveryOperation)
{
    LinkOnImage game(Scenario::basic());
    ASSERT_TRUE(game.link->refresh());
    int tableReads = 0;
    for (const auto &access : game.image->accesses()) {
        EXPECT_EQ(access.type, MemoryImage::AccessType::Read);
        if (access.address == L::pickupArray || access.address == L::tagTable ||
            access.address == Scenario::jumpTableStart) {
            ++tableReads;
            EXPECT_GT(access.size, 68u);
        }
        EXPECT_LE(access.size, L::pickupCount * L::pickupSize);
    }
    EXPECT_EQ(tableReads, 3);
    // One record read per table record would be more than 790 reads; the release check reads
    // each signature apart.
    const std::vector<std::uint32_t> signatures = signatureAddresses();
    const auto scanReads = std::count_if(game.image->accesses().begin(),
                                         game.image->accesses().end(), [&](const auto &access) {
                                             return std::find(signatures.begin(), signatures.end(),
                                                              access.address) == signatures.end();
                                         });
    // Reads that are not at a signature address, meaning the player chain, counts and table
    // blocks, stay under 30.
    EXPECT_LT(scanReads, 30);
    // The fixture attaches once when it is constructed and again for refresh, and each attach is
    // closed, so nothing stays open.
    EXPECT_EQ(game.image->attachCount(), 2); // constructor and refresh
    EXPECT_EQ(game.image->closeCount(), 2);
    EXPECT_FALSE(game.image->isOpen());
    EXPECT_EQ(game.image->lastTitle(), u"GTA: San Andreas");
}

// The link keeps the last finite player position through a broken player chain. Before any read
// has succeeded it shows the origin and reports the player as unknown.
TEST(GameLinkScan, UnreadablePlayerKeepsTheLastKnownPosition)
{
    Scenario s = withPlayerOnly();
    s.playerNull = true;
    LinkOnImage game(s);
    EXPECT_FALSE(game.link->playerKnown());
    // Before any successful read the player stands at the origin.
    ASSERT_TRUE(game.link->refresh());
    EXPECT_EQ(game.link->items().front(), mapItem(ItemKind::CJ, 0.0f, 0.0f, 0.0f, 0));
    EXPECT_FALSE(game.link->playerKnown());

    // Restores the pointer, so the next refresh reads (600, -1200, 30) and marks the player known.
    game.image->pokeValue(L::playerPointer, Scenario::playerAddress);
    ASSERT_TRUE(game.link->refresh());
    EXPECT_TRUE(game.link->playerKnown());
    const MapItem seen = game.link->items().front();
    EXPECT_EQ(seen, mapItem(ItemKind::CJ, 600.0f, -1200.0f, 30.0f, 0));

    // Loading: the pointer goes null, or the matrix pointer does, or the matrix is unmapped.
    game.image->pokeValue(L::playerPointer, 0u);
    ASSERT_TRUE(game.link->refresh());
    EXPECT_EQ(game.link->items().front(), seen);
    EXPECT_TRUE(game.link->playerKnown());
    // A pointer to unmapped memory is treated like a null one: the last position stands, and with
    // no tables in this scenario the list holds only CJ.
    game.image->pokeValue(L::playerPointer, 0xDEAD0000u);
    ASSERT_TRUE(game.link->refresh());
    EXPECT_EQ(game.link->items().front(), seen);
    EXPECT_TRUE(game.link->playerKnown());
    EXPECT_EQ(game.link->items().size(), 1u);
}

// offset 0, 4 or 8 selects x, y or z, each being a 4-byte float within the matrix's position.
struct NonFiniteCase
{
    const char *name;
    std::uint32_t offset; // of the coordinate within the matrix's position
    float value;
};

class GameLinkNonFinitePlayer : public testing::TestWithParam<NonFiniteCase>
{
};

TEST_P(GameLinkNonFinitePlayer, IsNoReadingOfThePlayer)
{
    const std::uint32_t coordinate =
        Scenario::playerMatrixAddress + L::matrixPosition + GetParam().offset;
    // Never read a finite position: the player is unknown and stands at the origin.
    LinkOnImage fresh(withPlayerOnly(),
                      [&](MemoryImage &m) { m.pokeValue(coordinate, GetParam().value); });
    ASSERT_TRUE(fresh.link->refresh());
    EXPECT_FALSE(fresh.link->playerKnown());
    EXPECT_EQ(fresh.link->items().front(), mapItem(ItemKind::CJ, 0.0f, 0.0f, 0.0f, 0));

    // Read before: the last finite position stands.
    LinkOnImage game(withPlayerOnly());
    const MapItem seen = game.link->items().front();
    game.image->pokeValue(coordinate, GetParam().value);
    ASSERT_TRUE(game.link->refresh());
    EXPECT_TRUE(game.link->playerKnown());
    EXPECT_EQ(game.link->items().front(), seen);
}

INSTANTIATE_TEST_SUITE_P(
    Values, GameLinkNonFinitePlayer,
    testing::Values(NonFiniteCase{"NanX", 0, std::numeric_limits<float>::quiet_NaN()},
                    NonFiniteCase{"InfinityY", 4, std::numeric_limits<float>::infinity()},
                    NonFiniteCase{"MinusInfinityZ", 8, -std::numeric_limits<float>::infinity()}),
    [](const auto &p) { return std::string(p.param.name); });

struct ReleaseCase
{
    GameRelease release;
    LinkStatus status;
};

class GameLinkRelease : public testing::TestWithParam<ReleaseCase>
{
};

// A supported release refreshes, lists items and teleports; any other release fails all three and
// keeps its status. In every case attaches are closed.
TEST_P(GameLinkRelease, OnlySupportedReleasesAreReadBeyondTheSignature)
{
    Scenario s = Scenario::basic();
    s.release = GetParam().release;
    LinkOnImage game(s);
    const bool supported = GetParam().status == LinkStatus::Ok;
    EXPECT_EQ(game.link->refresh(), supported);
    EXPECT_EQ(game.link->status(), GetParam().status);
    EXPECT_EQ(game.link->release(), GetParam().release);
    EXPECT_EQ(game.link->items().empty(), !supported);

    MapItem target = mapItem(ItemKind::Snapshot, 0.1f, 0.1f, 0.0f, 0);
    EXPECT_EQ(game.link->teleport(target), supported);
    EXPECT_EQ(game.link->status(), GetParam().status);
    EXPECT_FALSE(game.image->isOpen());
    EXPECT_EQ(game.image->attachCount(), game.image->closeCount());
    if (supported)
        return;
    // For a failing release, every access must be a read at one of the signature addresses for
    // this module base, so no game memory beyond them is touched.
    const std::vector<std::uint32_t> signatures = signatureAddresses(s.moduleBase);
    for (const auto &access : game.image->accesses()) {
        EXPECT_EQ(access.type, MemoryImage::AccessType::Read);
        EXPECT_NE(std::find(signatures.begin(), signatures.end(), access.address), signatures.end())
            << std::hex << access.address;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Releases, GameLinkRelease,
    testing::Values(ReleaseCase{GameRelease::V10US, LinkStatus::Ok},
                    ReleaseCase{GameRelease::V10EU, LinkStatus::Ok},
                    ReleaseCase{GameRelease::V101US, LinkStatus::UnsupportedRelease},
                    ReleaseCase{GameRelease::V101EU, LinkStatus::UnsupportedRelease},
                    ReleaseCase{GameRelease::Steam30, LinkStatus::UnsupportedRelease},
                    ReleaseCase{GameRelease::Steam2014, LinkStatus::UnsupportedRelease},
                    ReleaseCase{GameRelease::Steam2014LowViolence, LinkStatus::UnsupportedRelease},
                    ReleaseCase{GameRelease::RockstarLauncher, LinkStatus::UnsupportedRelease},
                    ReleaseCase{GameRelease::Steam2014R1, LinkStatus::UnsupportedRelease},
                    ReleaseCase{GameRelease::Unknown, LinkStatus::UnknownProcess}));

TEST(GameReleaseNames, NameEveryReleaseAsItsPlayersKnowIt)
{
    // A sample of releases and the names releaseName must return for them.
    const std::pair<GameRelease, const char *> names[] = {
        {GameRelease::V10US, "1.0 US"},
        {GameRelease::Steam2014, "Steam 2014"},
        {GameRelease::Steam2014LowViolence, "Steam 2014 low violence"},
        {GameRelease::RockstarLauncher, "Rockstar Launcher"},
        {GameRelease::Steam2014R1, "Steam 2014 r1"},
    };
    for (const auto &[release, name] : names)
        EXPECT_STREQ(gamelink::releaseName(release), name);
}

// loadedAt is where the scenario places the signature; reportedAt is the module base the image
// reports. named is the release the link should settle on.
struct MovedCase
{
    const char *name;
    GameRelease release;
    std::uint32_t loadedAt;   // where the signature was laid out
    std::uint32_t reportedAt; // what the provider says of the executable
    GameRelease named;
};

class GameLinkMovedModule : public testing::TestWithParam<MovedCase>
{
};

// The 2014 signature is looked for where the executable really is; the executables before it
// stay at their own addresses whatever the provider reports.
TEST_P(GameLinkMovedModule, SignatureFollowsTheExecutable)
{
    // A 2014-family signature is searched at the reported base. StaleAddress lays it out at
    // 0x400000 while reporting 0x10000000, so nothing matches and the release is Unknown. V10US is
    // found at its fixed place whatever base is reported.
    const MovedCase &c = GetParam();
    Scenario s = Scenario::basic();
    s.release = c.release;
    s.moduleBase = c.loadedAt;
    LinkOnImage game(s, [&](MemoryImage &image) { image.setModuleBase(c.reportedAt); });
    // The result of refresh is left unchecked, since a release that is unknown or unsupported
    // fails it by design.
    game.link->refresh();
    EXPECT_EQ(game.link->release(), c.named);
    for (const auto &access : game.image->accesses())
        EXPECT_EQ(access.type, MemoryImage::AccessType::Read);
}

INSTANTIATE_TEST_SUITE_P(
    Bases, GameLinkMovedModule,
    testing::Values(MovedCase{"Steam2014Moved", GameRelease::Steam2014, 0x10000000, 0x10000000,
                              GameRelease::Steam2014},
                    MovedCase{"LauncherMoved", GameRelease::RockstarLauncher, 0x01230000,
                              0x01230000, GameRelease::RockstarLauncher},
                    MovedCase{"R1AtItsBase", GameRelease::Steam2014R1, 0x400000, 0x400000,
                              GameRelease::Steam2014R1},
                    // Laid out for the usual base while the executable is reported elsewhere: the
                    // word at the usual place is not the signature of that process.
                    MovedCase{"StaleAddress", GameRelease::Steam2014, 0x400000, 0x10000000,
                              GameRelease::Unknown},
                    MovedCase{"OldReleaseIgnoresTheBase", GameRelease::V10US, 0x400000, 0x10000000,
                              GameRelease::V10US}),
    [](const auto &p) { return std::string(p.param.name); });

class GameLinkAttachFailure : public testing::TestWithParam<std::pair<AttachResult, LinkStatus>>
{
};

TEST_P(GameLinkAttachFailure, EmptiesTheListAndTouchesNothing)
{
    LinkOnImage game(Scenario::basic());
    ASSERT_TRUE(game.link->refresh());
    // The player item from a good session, which is used later both as a teleport target and as
    // the position expected back.
    const MapItem player = game.link->items().front();

    game.image->setAttachResult(GetParam().first);
    // Clearing the log means only the failed refresh and teleport are checked for accesses, and
    // there must be none.
    game.image->clearAccesses();
    EXPECT_FALSE(game.link->refresh());
    EXPECT_TRUE(game.link->items().empty());
    EXPECT_EQ(game.link->status(), GetParam().second);
    EXPECT_FALSE(game.link->playerKnown());
    EXPECT_FALSE(game.link->teleport(player));
    EXPECT_TRUE(game.image->accesses().empty());

    // Back again, with the player chain unreadable: a new session, whose player is unread; the
    // position of the game that went away does not stand in for it.
    game.image->setAttachResult(AttachResult::Attached);
    // The attach succeeds again but the player pointer is null. The position from before the
    // failure must not come back, because a new session starts unknown at the origin.
    game.image->pokeValue(L::playerPointer, 0u);
    ASSERT_TRUE(game.link->refresh());
    EXPECT_FALSE(game.link->playerKnown());
    EXPECT_EQ(game.link->items().front(), mapItem(ItemKind::CJ, 0.0f, 0.0f, 0.0f, 0));

    // With the pointer restored, the same player as in the first session is read back.
    game.image->pokeValue(L::playerPointer, Scenario::playerAddress);
    ASSERT_TRUE(game.link->refresh());
    EXPECT_TRUE(game.link->playerKnown());
    EXPECT_EQ(game.link->items().front(), player);
}

INSTANTIATE_TEST_SUITE_P(
    Attach, GameLinkAttachFailure,
    testing::Values(std::pair{AttachResult::NotRunning, LinkStatus::NotRunning},
                    std::pair{AttachResult::AccessDenied, LinkStatus::AccessDenied}));

TEST(GameLinkScan, NoProviderMeansNotRunning)
{
    // A link without a provider reports NotRunning, refuses to teleport and gives the default
    // PathPoint.
    gamelink::GameLink link(nullptr);
    EXPECT_FALSE(link.refresh());
    EXPECT_EQ(link.status(), LinkStatus::NotRunning);
    EXPECT_FALSE(link.teleport(mapItem(ItemKind::Tag, 0, 0, 0, 0)));
    EXPECT_EQ(link.playerPosition(), gamelink::PathPoint{});
}
