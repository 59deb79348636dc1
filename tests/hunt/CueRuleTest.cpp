/*
 * Tests CueRule, which turns the distance to a collectible into a sound: silent, ticks or a steady
 * tone, with an interval and a pitch. The static forDistance gives the cue for a distance and a
 * range, and target picks the nearest unlocked item of the shown kinds in three dimensions. update
 * runs one look at the game, taking whether the game was found, whether the player was read, the
 * items, the kinds and an optional route stop, and returns a target, a cue and a chime. A chime
 * depends on the look before it, so one rule has to see the looks in order.
 */
#include "hunt/CueRule.h"

#include "gamelink/ItemKind.h"
#include "gamelink/KindSet.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

using gamelink::ItemKind;
using gamelink::MapItem;
using hunt::CueRule;
using Sound = CueRule::Sound;

// A set with every kind, so that no kind filters out the target.
constexpr gamelink::KindSet allKinds = gamelink::KindSet::all();

// Fields not set here keep MapItem's defaults.
MapItem item(ItemKind kind, int number, float worldX, float worldY = 0, float worldZ = 0)
{
    MapItem m;
    m.kind = kind;
    m.x = worldX;
    m.y = worldY;
    m.z = worldZ;
    m.number = number;
    return m;
}

// Each test puts this CJ item first in its list.
MapItem player(float worldX = 0, float worldY = 0, float worldZ = 0)
{
    return item(ItemKind::CJ, 0, worldX, worldY, worldZ);
}

TEST(CueRule, DistanceTableAtTheDefaultRange)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        double distance;
        Sound sound;
        double interval;
        double pitch;
    };
    // Between 5 and the range, the interval is 0.15 + 0.85·d/150 and the pitch is 1400 −
    // 700·d/150. At 75 that gives 0.15 + 0.425 = 0.575 s and 1400 − 350 = 1050 Hz. Under 5 the
    // tone keeps the pitch formula with no interval, and past 150 or on NaN the rule is silent.
    const Case cases[] = {
        {0.0, Sound::Tone, 0.0, 1400.0},
        {4.9, Sound::Tone, 0.0, 1400.0 - 700.0 * 4.9 / 150.0},
        {5.0, Sound::Ticks, 0.15 + 0.85 * 5.0 / 150.0, 1400.0 - 700.0 * 5.0 / 150.0},
        {75.0, Sound::Ticks, 0.575, 1050.0},
        {149.9, Sound::Ticks, 0.15 + 0.85 * 149.9 / 150.0, 1400.0 - 700.0 * 149.9 / 150.0},
        {150.0, Sound::Ticks, 1.0, 700.0},
        {151.0, Sound::Silent, 0.0, 0.0},
        {nan, Sound::Silent, 0.0, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.distance);
        const CueRule::Cue cue = CueRule::forDistance(c.distance, CueRule::defaultRange);
        EXPECT_EQ(cue.sound, c.sound);
        EXPECT_NEAR(cue.intervalSeconds, c.interval, 1e-9);
        EXPECT_NEAR(cue.pitchHz, c.pitch, 1e-9);

        // The same through a look at the game, the collectible that far along x.
        if (std::isnan(c.distance))
            continue;
        CueRule rule;
        // Positions pass through float here, hence the looser tolerances below.
        const auto step = rule.update(
            true, true, {player(), item(ItemKind::Oyster, 3, float(c.distance))}, allKinds);
        EXPECT_EQ(step.cue.sound, c.sound);
        EXPECT_NEAR(step.cue.intervalSeconds, c.interval, 1e-4);
        EXPECT_NEAR(step.cue.pitchHz, c.pitch, 1e-3);
    }
}

TEST(CueRule, RangeBoundsAndTheirScale)
{
    EXPECT_FALSE(CueRule::isValidRange(19.9));
    EXPECT_TRUE(CueRule::isValidRange(20));
    EXPECT_TRUE(CueRule::isValidRange(1000));
    EXPECT_FALSE(CueRule::isValidRange(1000.5));
    EXPECT_FALSE(CueRule::isValidRange(std::numeric_limits<double>::quiet_NaN()));

    // The range stretches the whole scale: its edge is always the slowest, lowest tick.
    EXPECT_EQ(CueRule::forDistance(20, 20), (CueRule::Cue{Sound::Ticks, 1.0, 700.0}));
    EXPECT_EQ(CueRule::forDistance(21, 20).sound, Sound::Silent);
    EXPECT_EQ(CueRule::forDistance(500, 1000), (CueRule::Cue{Sound::Ticks, 0.575, 1050.0}));
    EXPECT_EQ(CueRule::forDistance(4, 1000).sound, Sound::Tone);
}

TEST(CueRule, MeasuresInThreeDimensionsToTheNearestShownKind)
{
    // The oyster below is nearer on the map, yet 150 units away through the water.
    const std::vector<MapItem> items = {player(), item(ItemKind::Oyster, 1, 90, 0, -120),
                                        item(ItemKind::Tag, 4, 0, 100, 0),
                                        item(ItemKind::Snapshot, 2, 10, 0, 0)};
    // Measured in 3D, the oyster at (90, 0, −120) is 150 away and the tag is 100. The snapshot at
    // 10 is nearer than both but hidden.
    const gamelink::KindSet noSnapshots = gamelink::KindSet::all().without(ItemKind::Snapshot);
    CueRule rule;
    const auto step = rule.update(true, true, items, noSnapshots);
    ASSERT_TRUE(step.target);
    EXPECT_EQ(step.target->item.kind, (ItemKind::Tag));
    EXPECT_NEAR(step.target->distance, 100.0, 1e-3);

    const auto oysters = CueRule::target(items, gamelink::KindSet::only(ItemKind::Oyster));
    ASSERT_TRUE(oysters);
    EXPECT_NEAR(oysters->distance, 150.0, 1e-3);

    // A route leads to its stop, even past a nearer collectible.
    const auto led = rule.update(true, true, items, noSnapshots, &items[1]);
    ASSERT_TRUE(led.target);
    EXPECT_EQ(led.target->item.number, 1);
    EXPECT_EQ(led.cue, CueRule::forDistance(150.0, 150.0));

    // Nothing of the shown kinds left: a target to none, silence.
    EXPECT_FALSE(rule.update(true, true, {player(), items[3]}, noSnapshots).target);
}

// A locked collectible leads nowhere: the cue measures past it to the nearest unlocked one, and
// with only locked ones of the shown kinds left it has no target and stays silent.
TEST(CueRule, LeavesLockedOnesOut)
{
    MapItem locked = item(ItemKind::Tag, 1, 3);
    locked.locked = true;
    // The locked tag at 3 is nearer than the oyster at 20 and the tag at 80, yet it never becomes
    // the target.
    const std::vector<MapItem> items = {player(), locked, item(ItemKind::Tag, 2, 0, 80),
                                        item(ItemKind::Oyster, 0, 20)};
    struct Row
    {
        const char *name;
        gamelink::KindSet flags;
        int number; // of the target; -1: none
        double distance;
    };
    const Row rows[] = {
        {"all kinds", allKinds, 0, 20.0},
        {"tags", gamelink::KindSet::only(ItemKind::Tag), 2, 80.0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        CueRule rule;
        const auto step = rule.update(true, true, items, row.flags);
        ASSERT_TRUE(step.target);
        EXPECT_EQ(step.target->item.number, row.number);
        EXPECT_NEAR(step.target->distance, row.distance, 1e-3);
        EXPECT_EQ(step.cue, CueRule::forDistance(row.distance, CueRule::defaultRange));
    }
    CueRule rule;
    const auto none = rule.update(true, true, {player(), locked}, allKinds);
    EXPECT_FALSE(none.target);
    EXPECT_EQ(none.cue.sound, Sound::Silent);
}

TEST(CueRule, NothingWithoutTheGameOrThePlayer)
{
    const std::vector<MapItem> items = {player(), item(ItemKind::Horseshoe, 7, 3)};
    CueRule rule;
    // The horseshoe is 3 away, under the tone threshold of 5.
    EXPECT_EQ(rule.update(true, true, items, allKinds).cue.sound, Sound::Tone);

    // The game was found but the player was not read: the rule stays silent and has no target.
    const auto unread = rule.update(true, false, items, allKinds);
    EXPECT_EQ(unread.cue.sound, Sound::Silent);
    EXPECT_FALSE(unread.target);

    // Losing the game gives no chime, even though the items are gone.
    const auto gone = rule.update(false, false, {}, allKinds);
    EXPECT_EQ(gone.cue.sound, Sound::Silent);
    EXPECT_FALSE(gone.chime);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(rule.update(true, true, {player(nan, 0, 0), items[1]}, allKinds).cue.sound,
              Sound::Silent);
}

TEST(CueRule, ChimesWhenAHuntedCollectibleLeavesTheList)
{
    const MapItem tag = item(ItemKind::Tag, 1, 50);
    const MapItem oyster = item(ItemKind::Oyster, 2, 60);
    const MapItem jump = item(ItemKind::Jump, 3, 70);
    const gamelink::KindSet noJumps = gamelink::KindSet::all().without(ItemKind::Jump);
    struct Look
    {
        const char *what;
        bool found;
        std::vector<MapItem> items;
        bool chime;
    };
    // A chime comes only when an item of a shown kind that the last look listed is missing. Jumps
    // are hidden, so losing one is silent. After the game is lost, the first look back sets a new
    // list without chiming, even when it holds less.
    const std::vector<Look> looks = {
        {"first look", true, {player(), tag, oyster, jump}, false},
        {"nothing changed", true, {player(), tag, oyster, jump}, false},
        {"oyster collected", true, {player(), tag, jump}, true},
        {"only once", true, {player(), tag, jump}, false},
        {"hidden kind gone", true, {player(), tag}, false},
        {"game went away", false, {}, false},
        {"game back with less", true, {player()}, false},
        {"new game's first item", true, {player(), tag}, false},
        {"tag collected", true, {player()}, true},
    };
    // One rule runs through every look, since each chime compares with the look before it.
    CueRule rule;
    for (const Look &look : looks) {
        SCOPED_TRACE(look.what);
        EXPECT_EQ(rule.update(look.found, true, look.items, noJumps).chime, look.chime);
    }
}

} // namespace
