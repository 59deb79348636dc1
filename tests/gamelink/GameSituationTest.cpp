// The game's situation as the link reads it from a memory image: a table of situations against
// what the link reports and what a teleport then does; the player item held while he is inside
// or in a cutscene; collectibles locked where the game forbids them.

#include "gamelink/GameSituation.h"

#include "gamelink/GameLayout.h"
#include "tests/gamelink/GameLinkFixture.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <span>
#include <string>

using gamelink::GameLink;
using gamelink::GameSituation;
using gamelink::ItemKind;
using gamelink::LinkStatus;
using gamelink::MapItem;
using gamelink::MemoryImage;
using scenario::Scenario;
namespace L = gamelink::layout;

namespace {

using Count = GameSituation::Count;

// The basic world, playing outdoors: what the link reports for it.
GameSituation playing()
{
    GameSituation s;
    s.view = 0.0;
    s.heading = 0.0;
    s.area = 0;
    s.paused = false;
    s.menu = false;
    s.cutscene = false;
    s.cities = 2;
    s.progress = 0.0;
    s.counts[gamelink::kindIndex(ItemKind::Tag)] = Count{1, 4};
    s.counts[gamelink::kindIndex(ItemKind::Snapshot)] = Count{1, 3};
    s.counts[gamelink::kindIndex(ItemKind::Horseshoe)] = Count{0, 2};
    s.counts[gamelink::kindIndex(ItemKind::Oyster)] = Count{0, 1};
    s.counts[gamelink::kindIndex(ItemKind::Jump)] = Count{3, 5};
    return s;
}

// An empty expected bearing demands an empty actual one. ASSERT_EQ returns only from this helper,
// so the caller still compares the remaining fields. A present bearing must match within 1e-4
// degrees.
void expectBearing(const std::optional<double> &actual, const std::optional<double> &expected,
                   const char *what)
{
    ASSERT_EQ(actual.has_value(), expected.has_value()) << what;
    if (expected) {
        EXPECT_NEAR(*actual, *expected, 1e-4) << what;
    }
}

// Compares field by field instead of with ==, so bearings and progress get a tolerance and each
// mismatch names its field.
void expectSituation(const GameSituation &actual, const GameSituation &expected)
{
    expectBearing(actual.view, expected.view, "view");
    expectBearing(actual.heading, expected.heading, "heading");
    EXPECT_EQ(actual.area, expected.area);
    EXPECT_EQ(actual.paused, expected.paused);
    EXPECT_EQ(actual.menu, expected.menu);
    EXPECT_EQ(actual.cutscene, expected.cutscene);
    EXPECT_EQ(actual.cities, expected.cities);
    ASSERT_EQ(actual.progress.has_value(), expected.progress.has_value());
    if (expected.progress) {
        EXPECT_NEAR(*actual.progress, *expected.progress, 1e-4);
    }
    // Counts are compared for every kind in turn, and a mismatch reports the kind's index.
    for (int kind = 0; kind < gamelink::itemKindCount; ++kind)
        EXPECT_EQ(actual.counts[kind], expected.counts[kind]) << "kind " << kind;
}

// One row of the table. set alters the scenario before it goes into the image. spoil makes parts
// of the image unreadable. expect applies the row's differences to playing(). teleport is the
// status a teleport must end with. listsJumps says whether the basic scenario's two jumps appear
// in the list.
struct SituationCase
{
    const char *name;
    std::function<void(Scenario &)> set;
    std::function<void(MemoryImage &)> spoil;
    std::function<void(GameSituation &)> expect; // what changes from playing()
    LinkStatus teleport;
    bool listsJumps = true;
};

// Empty functions change nothing, so an empty expect means the link must report exactly playing().
// A raw progress of 93.5 reads as 50 percent, and a raw 250 is held at 100 rather than passing the
// whole.
const SituationCase situationCases[] = {
    {"Outside", {}, {}, {}, LinkStatus::Ok},
    {"InsideAnInterior",
     [](Scenario &s) { s.area = 3; },
     {},
     [](GameSituation &g) { g.area = 3; },
     LinkStatus::PlayerInside},
    {"InsideTheFirstArea",
     [](Scenario &s) { s.area = 1; },
     {},
     [](GameSituation &g) { g.area = 1; },
     LinkStatus::PlayerInside},
    {"InsideTheLastArea",
     [](Scenario &s) { s.area = 18; },
     {},
     [](GameSituation &g) { g.area = 18; },
     LinkStatus::PlayerInside},
    {"PausedByThePlayer",
     [](Scenario &s) { s.userPause = true; },
     {},
     [](GameSituation &g) { g.paused = true; },
     LinkStatus::GamePaused},
    {"PausedByTheGame",
     [](Scenario &s) { s.codePause = true; },
     {},
     [](GameSituation &g) { g.paused = true; },
     LinkStatus::GamePaused},
    {"MenuOpen",
     [](Scenario &s) { s.menu = true; },
     {},
     [](GameSituation &g) { g.menu = true; },
     LinkStatus::GamePaused},
    {"Cutscene",
     [](Scenario &s) { s.sceneRunning = true; },
     {},
     [](GameSituation &g) { g.cutscene = true; },
     LinkStatus::CutsceneRunning},
    {"InsideAndPaused",
     [](Scenario &s) {
         // Inside and paused at once: the expected teleport status is PlayerInside, so being
         // inside is decided before the pause.
         s.area = 5;
         s.userPause = true;
     },
     {},
     [](GameSituation &g) {
         g.area = 5;
         g.paused = true;
     },
     LinkStatus::PlayerInside},
    {"LosSantosAlone",
     [](Scenario &s) { s.cities = 0; },
     {},
     [](GameSituation &g) { g.cities = 0; },
     LinkStatus::Ok},
    {"SanFierroOpen",
     [](Scenario &s) { s.cities = 1; },
     {},
     [](GameSituation &g) { g.cities = 1; },
     LinkStatus::Ok},
    {"HalfTheStory",
     [](Scenario &s) { s.progress = 93.5f; },
     {},
     [](GameSituation &g) { g.progress = 50.0; },
     LinkStatus::Ok},
    {"ProgressBeyondTheWhole",
     [](Scenario &s) { s.progress = 250.0f; },
     {},
     [](GameSituation &g) { g.progress = 100.0; },
     LinkStatus::Ok},
    {"TheGameCountsOtherwise",
     [](Scenario &s) {
         // These counts follow the game's stats as read. The first value comes from the taken stat
         // and the second from the total stat, even where 7 taken exceeds a total of 3.
         s.stats[L::statSnapshotsTaken] = 7;
         s.stats[L::statOystersTotal] = 50;
     },
     {},
     [](GameSituation &g) {
         g.counts[gamelink::kindIndex(ItemKind::Snapshot)] = Count{7, 3};
         g.counts[gamelink::kindIndex(ItemKind::Oyster)] = Count{0, 50};
     },
     LinkStatus::Ok},
    {"LookingEast",
     [](Scenario &s) {
         // Camera bearings run clockwise from +y, so looking along +x gives 90 degrees.
         s.cameraForward = {1.0f, 0.0f, 0.0f};
     },
     {},
     [](GameSituation &g) { g.view = 90.0; },
     LinkStatus::Ok},
    {"LookingSouthWestAndDown",
     [](Scenario &s) {
         // Only the horizontal part counts. (-0.5, -0.5) lies halfway between -x and -y, which is
         // 225 degrees, whatever the -0.7 downward part.
         s.cameraForward = {-0.5f, -0.5f, -0.7f};
     },
     {},
     [](GameSituation &g) { g.view = 225.0; },
     LinkStatus::Ok},
    {"LookingStraightDown",
     [](Scenario &s) {
         // With no horizontal part there is no bearing, so view becomes empty rather than 0.
         s.cameraForward = {0.0f, 0.0f, -1.0f};
     },
     {},
     [](GameSituation &g) { g.view.reset(); },
     LinkStatus::Ok},
    {"LookingAlmostStraightUp",
     [](Scenario &s) {
         // A horizontal part of 1e-4 on each axis is still too small to give a bearing.
         s.cameraForward = {1e-4f, 1e-4f, 1.0f};
     },
     {},
     [](GameSituation &g) { g.view.reset(); },
     LinkStatus::Ok},
    {"CameraMatrixNoNumber",
     [](Scenario &s) {
         // A NaN component makes the view unknown instead of producing a NaN bearing.
         s.cameraForward = {std::numeric_limits<float>::quiet_NaN(), 1.0f, 0.0f};
     },
     {},
     [](GameSituation &g) { g.view.reset(); },
     LinkStatus::Ok},
    {"FacingWest",
     [](Scenario &s) {
         // The player's heading uses the same compass: facing -x is 270 degrees.
         s.playerForward = {-1.0f, 0.0f, 0.0f};
     },
     {},
     [](GameSituation &g) { g.heading = 270.0; },
     LinkStatus::Ok},
    {"FacingJustWestOfNorth",
     [](Scenario &s) {
         // atan2(-0.001, 1) is about -0.0573 degrees. This is wrapped up by 360 to 359.9427 rather
         // than reported below zero.
         s.playerForward = {-1e-3f, 1.0f, 0.0f};
     },
     {},
     [](GameSituation &g) { g.heading = 359.94270; },
     LinkStatus::Ok},
    // Whatever cannot be read is unknown, and what is unknown refuses nothing.
    {"CameraUnreadable",
     {},
     [](MemoryImage &m) { m.markUnreadable(L::cameraForward + 8, 4); },
     [](GameSituation &g) { g.view.reset(); },
     LinkStatus::Ok},
    {"AreaUnreadable", [](Scenario &s) { s.area = 3; },
     [](MemoryImage &m) { m.markUnreadable(L::currentArea, 4); },
     [](GameSituation &g) { g.area.reset(); }, LinkStatus::Ok},
    {"PauseUnreadable", [](Scenario &s) { s.userPause = true; },
     [](MemoryImage &m) { m.markUnreadable(L::userPause, 1); },
     [](GameSituation &g) { g.paused.reset(); }, LinkStatus::Ok},
    {"MenuUnreadable", [](Scenario &s) { s.menu = true; },
     [](MemoryImage &m) { m.markUnreadable(L::menuActive, 1); },
     [](GameSituation &g) { g.menu.reset(); }, LinkStatus::Ok},
    {"CutsceneUnreadable", [](Scenario &s) { s.sceneRunning = true; },
     [](MemoryImage &m) { m.markUnreadable(L::cutsceneRunning, 1); },
     [](GameSituation &g) { g.cutscene.reset(); }, LinkStatus::Ok},
    // The stats lie in one range with the jumps done; those are asked for alone when it fails.
    {"StatsUnreadable", [](Scenario &s) { s.cities = 0; },
     [](MemoryImage &m) { m.markUnreadable(L::intStat(L::statCityUnlocked), 4); },
     [](GameSituation &g) {
         // The unreadable stat range leaves cities, progress and the snapshot, horseshoe and
         // oyster counts unknown. Tag and jump counts stay as in playing(), and the teleport is
         // still allowed.
         g.cities.reset();
         g.progress.reset();
         for (ItemKind kind : {ItemKind::Snapshot, ItemKind::Horseshoe, ItemKind::Oyster})
             g.counts[static_cast<int>(kind)].reset();
     },
     LinkStatus::Ok},
    {"JumpsDoneUnreadable",
     {},
     [](MemoryImage &m) { m.markUnreadable(L::jumpCount, 4); },
     [](GameSituation &g) {
         // With the jump count unreadable, the stats are lost along with it, the jump count is
         // unknown too, and no jump items are listed.
         g.cities.reset();
         g.progress.reset();
         for (ItemKind kind :
              {ItemKind::Snapshot, ItemKind::Horseshoe, ItemKind::Oyster, ItemKind::Jump})
             g.counts[static_cast<int>(kind)].reset();
     },
     LinkStatus::Ok,
     false},
};

class GameSituationRead : public testing::TestWithParam<SituationCase>
{
};

TEST_P(GameSituationRead, IsReportedAndDecidesTheTeleport)
{
    const SituationCase &c = GetParam();
    // Every row starts from the basic scenario, so set only needs to change what the row is about.
    Scenario s = Scenario::basic();
    if (c.set)
        c.set(s);
    LinkOnImage game(s, c.spoil);
    // The refresh has to succeed even when parts of the image cannot be read.
    ASSERT_TRUE(game.link->refresh());
    GameSituation expected = playing();
    if (c.expect)
        c.expect(expected);
    expectSituation(game.link->situation(), expected);

    // The rest of the refresh goes on whatever could not be read.
    const std::vector<MapItem> &items = game.link->items();
    ASSERT_FALSE(items.empty());
    // Inside or in a cutscene from the first look, he has not been seen outdoors yet.
    const bool held = expected.inside() || expected.inCutscene();
    // held comes from the expected situation. The player item sits at x 0 while he has never been
    // seen outdoors, and otherwise at 1500, the basic scenario's player x.
    EXPECT_EQ(game.link->playerKnown(), !held);
    EXPECT_EQ(items.front().x, held ? 0.0f : 1500.0f);
    const auto jumps = std::count_if(items.begin(), items.end(),
                                     [](const MapItem &i) { return i.kind == ItemKind::Jump; });
    // The basic scenario lists eleven items, two of them jumps. Without the jump list, nine
    // remain.
    EXPECT_EQ(jumps, c.listsJumps ? 2 : 0);
    EXPECT_EQ(items.size(), c.listsJumps ? 11u : 9u);

    // Accesses are cleared so that only the teleport's own reads and writes are checked below. The
    // position is kept to show that a refused teleport leaves it unchanged.
    game.image->clearAccesses();
    const auto before = game.image->peekValue<std::array<float, 3>>(Scenario::playerMatrixAddress +
                                                                    L::matrixPosition);
    // teleport returns true exactly when the expected status is Ok. The image must be closed
    // afterwards either way.
    EXPECT_EQ(game.link->teleport(items[1]), c.teleport == LinkStatus::Ok);
    EXPECT_EQ(game.link->status(), c.teleport);
    EXPECT_FALSE(game.image->isOpen());
    // A refused teleport may read but must never write, and the player's matrix position stays as
    // it was.
    if (c.teleport != LinkStatus::Ok) {
        for (const auto &access : game.image->accesses()) {
            EXPECT_NE(access.type, MemoryImage::AccessType::Write);
        }
        EXPECT_EQ((game.image->peekValue<std::array<float, 3>>(Scenario::playerMatrixAddress +
                                                               L::matrixPosition)),
                  before);
    }
}

// Test names come from the case names, so gtest requires each to be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Situations, GameSituationRead, testing::ValuesIn(situationCases),
                         [](const auto &p) { return std::string(p.param.name); });

// After one good refresh, a failed attach makes refresh return false and resets the situation to a
// default GameSituation. The last values read do not survive.
TEST(GameSituation, EmptyWhenTheGameIsNotFound)
{
    LinkOnImage game(Scenario::basic());
    ASSERT_TRUE(game.link->refresh());
    game.image->setAttachResult(gamelink::AttachResult::NotRunning);
    EXPECT_FALSE(game.link->refresh());
    EXPECT_EQ(game.link->situation(), GameSituation{});
}

// A game in a memory image whose block stays in reach for the game's own changes.
struct LiveImage
{
    // The MemoryImage moves into the GameLink, but block still spans its mapped bytes. It stays
    // valid as long as link lives, and tests write the game's changes through it between
    // refreshes.
    explicit LiveImage(const Scenario &scenario)
    {
        auto owned = std::make_unique<MemoryImage>();
        block = owned->map(Scenario::base, Scenario::size);
        scenario.writeTo(block);
        link = std::make_unique<GameLink>(std::move(owned));
    }
    // Refreshes, then returns the position of the first item, the player. A failed refresh is
    // recorded but does not stop the test.
    std::array<float, 3> item()
    {
        EXPECT_TRUE(link->refresh());
        const MapItem &cj = link->items().front();
        return {cj.x, cj.y, cj.z};
    }

    std::span<std::uint8_t> block;
    std::unique_ptr<GameLink> link;
};

void expectAt(const std::array<float, 3> &actual, const std::array<float, 3> &expected)
{
    // Positions match per axis within 1e-3 world units.
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_NEAR(actual[axis], expected[axis], 1e-3f) << "axis " << axis;
}

// situation switches one condition on or off in the live block. held says whether the player item
// must stay put while the condition is on.
struct HoldCase
{
    const char *name;
    std::function<void(std::span<std::uint8_t>, bool)> situation; // on, off
    bool held;
};

// Inside is area 3 and outdoors is area 0. Only inside and the cutscene hold the item; pause and
// menu leave it live.
const HoldCase holdCases[] = {
    {"Inside", [](std::span<std::uint8_t> b, bool on) { Scenario::setArea(b, on ? 3 : 0); }, true},
    {"Cutscene", [](std::span<std::uint8_t> b, bool on) { Scenario::setSceneRunning(b, on); },
     true},
    {"Paused", [](std::span<std::uint8_t> b, bool on) { Scenario::setPause(b, on, false); }, false},
    {"MenuOpen", [](std::span<std::uint8_t> b, bool on) { Scenario::setMenu(b, on); }, false},
};

class PlayerItem : public testing::TestWithParam<HoldCase>
{
};

TEST_P(PlayerItem, StaysWhereHeWasSeenPlayingOutdoors)
{
    LiveImage game(Scenario::basic());
    const std::array<float, 3> door{1500.0f, -1000.0f, 20.0f};
    // The first look is outdoors, so the door position is recorded as the last one seen.
    expectAt(game.item(), door);
    GetParam().situation(game.block, true);
    const std::array<float, 3> away{-1400.0f, -2700.0f, 1000.5f};
    // He moves while the condition is on. A held item must stay at the door.
    Scenario::setPlayer(game.block, away[0], away[1], away[2]);
    expectAt(game.item(), GetParam().held ? door : away);
    // He was seen outdoors before, so the player stays known while the item is held.
    EXPECT_TRUE(game.link->playerKnown());
    // A second move checks only x, to show the held item does not follow later moves either.
    Scenario::setPlayer(game.block, away[0] + 50.0f, away[1], away[2]);
    EXPECT_NEAR(game.item()[0], GetParam().held ? door[0] : away[0] + 50.0f, 1e-3f);

    // Out again: the live position returns at once.
    GetParam().situation(game.block, false);
    // The first refresh after the condition ends shows the new position.
    Scenario::setPlayer(game.block, 1510.0f, -990.0f, 21.0f);
    expectAt(game.item(), {1510.0f, -990.0f, 21.0f});
}

INSTANTIATE_TEST_SUITE_P(Situations, PlayerItem, testing::ValuesIn(holdCases),
                         [](const auto &p) { return std::string(p.param.name); });

TEST(PlayerItem, InsideFromTheStartIsNoPositionYet)
{
    Scenario s = Scenario::basic();
    s.area = 3;
    LiveImage game(s);
    // The first look finds him inside, so no outdoor position exists yet. The link knows none and
    // reports z 0.
    game.item();
    EXPECT_FALSE(game.link->playerKnown());
    EXPECT_EQ(game.link->playerPosition().z, 0.0f);
    // Back outdoors in the live block, the next refresh takes his live position and he becomes
    // known.
    Scenario::setArea(game.block, 0);
    expectAt(game.item(), {1500.0f, -1000.0f, 20.0f});
    EXPECT_TRUE(game.link->playerKnown());
}

TEST(PlayerItem, HeadingIsTheEntityTheGameTakesForThePlayer)
{
    LiveImage game(Scenario::basic());
    // The heading follows whichever entity the game treats as the player. After seat, the 200 set
    // afterwards is what is read. After unseat, the ped's earlier 45 returns.
    Scenario::setHeading(game.block, 45.0f);
    game.item();
    expectBearing(game.link->situation().heading, 45.0, "on foot");
    Scenario::seat(game.block, 100.0f, 200.0f, 10.0f);
    Scenario::setHeading(game.block, 200.0f);
    game.item();
    expectBearing(game.link->situation().heading, 200.0, "in the vehicle");
    Scenario::unseat(game.block);
    game.item();
    expectBearing(game.link->situation().heading, 45.0, "on foot again");
}

// Eighths of a world unit.
scenario::Pickup pickupAt(float x, float y, float z, std::int16_t model)
{
    // Each coordinate is multiplied by 8 and truncated toward zero into int16, so about ±4095.875
    // world units fit; -2000 becomes -16000. The last value, 3, is passed as it stands.
    return {static_cast<std::int16_t>(x * 8), static_cast<std::int16_t>(y * 8),
            static_cast<std::int16_t>(z * 8), model, 3};
}

// locked holds the expected lock state of each item, in the same order as which in the test.
struct LockCase
{
    const char *name;
    std::int32_t cities;
    bool spoilStats;
    // Locked: San Fierro's snapshot, Las Venturas' horseshoe, its tag, its jump, the oyster off
    // Los Santos, the horseshoe high over Las Venturas.
    std::array<bool, 6> locked;
};

// With cities 0 only Los Santos is open, 1 adds San Fierro, and 2 opens everything. With the stat
// unreadable nothing is locked. The oyster and the high horseshoe stay open in every row.
const LockCase lockCases[] = {
    {"LosSantosAlone", 0, false, {true, true, true, true, false, false}},
    {"SanFierroOpen", 1, false, {false, true, true, true, false, false}},
    {"EveryCityOpen", 2, false, {false, false, false, false, false, false}},
    {"StatUnknown", 0, true, {false, false, false, false, false, false}},
};

class LockedItems : public testing::TestWithParam<LockCase>
{
};

TEST_P(LockedItems, AreThoseWhereTheGameForbidsThePlayer)
{
    // A default Scenario, not basic, so the list holds only the items set here.
    Scenario s;
    s.player = {2000.0f, 1600.0f, 10.0f}; // CJ himself in Las Venturas is never locked
    s.cities = GetParam().cities;
    s.pickups = {pickupAt(-2000.0f, 1000.0f, 20.0f, L::modelSnapshot),
                 pickupAt(2000.0f, 1500.0f, 10.0f, L::modelHorseshoe),
                 pickupAt(1500.0f, -2900.0f, -3.0f, L::modelOyster),
                 pickupAt(2100.0f, 1400.0f, 960.0f, L::modelHorseshoe)};
    s.tags = {{2100.0f, 1900.0f, 12.0f, 0.0f, 0, false}};
    s.jumps = {{2300.0f, 1300.0f, 15.0f, 0}};
    // spoil captures by reference and uses the current parameter to decide whether to hide the
    // city stat.
    LinkOnImage game(s, [&](MemoryImage &m) {
        if (GetParam().spoilStats)
            m.markUnreadable(L::intStat(L::statCityUnlocked), 4);
    });
    ASSERT_TRUE(game.link->refresh());
    const auto &items = game.link->items();
    // The player, four pickups, one tag and one jump make seven items.
    ASSERT_EQ(items.size(), 7u);
    EXPECT_FALSE(items[0].locked);
    // find returns the first item of the kind with that per-kind number. Horseshoes are numbered
    // in the order the pickups are listed, so Horseshoe 1 is the one at z 960.
    const auto find = [&](ItemKind kind, int number) -> const MapItem * {
        for (const MapItem &i : items)
            if (i.kind == kind && i.number == number)
                return &i;
        return nullptr;
    };
    const std::pair<ItemKind, int> which[] = {{ItemKind::Snapshot, 0}, {ItemKind::Horseshoe, 0},
                                              {ItemKind::Tag, 0},      {ItemKind::Jump, 0},
                                              {ItemKind::Oyster, 0},   {ItemKind::Horseshoe, 1}};
    for (std::size_t k = 0; k < std::size(which); ++k) {
        const MapItem *item = find(which[k].first, which[k].second);
        ASSERT_NE(item, nullptr) << k;
        EXPECT_EQ(item->locked, GetParam().locked[k]) << "item " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Stats, LockedItems, testing::ValuesIn(lockCases),
                         [](const auto &p) { return std::string(p.param.name); });

TEST(LockedItems, OpenAgainWhenTheStatRises)
{
    Scenario s;
    s.cities = 0;
    s.pickups = {pickupAt(-2000.0f, 1000.0f, 20.0f, L::modelSnapshot)};
    LiveImage game(s);
    game.item();
    // at(1) is the lone San Fierro snapshot after the player. Raising the city stat in the live
    // block unlocks it on the next refresh, so locks are worked out anew each time.
    EXPECT_TRUE(game.link->items().at(1).locked);
    Scenario::setStat(game.block, L::statCityUnlocked, 1);
    game.item();
    EXPECT_FALSE(game.link->items().at(1).locked);
}

} // namespace
