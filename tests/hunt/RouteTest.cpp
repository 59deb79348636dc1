// The route over the link's item lists as refreshes bring them: what it holds, when it plans
// anew and when it only mends, and the planner's thread.

#include "hunt/Route.h"

#include "gamelink/ItemKind.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <set>

using gamelink::ItemKind;
using gamelink::MapItem;
using gamelink::WorldPoint;
using hunt::Route;

namespace {

constexpr int allKinds = 0x13f;

MapItem item(ItemKind kind, int number, float x, float y, float z = 0.0f)
{
    return {kind, x, y, z, number, 0.0f};
}

// The player first, then a scatter of collectibles of every kind over the map.
std::vector<MapItem> world(std::size_t count, unsigned seed = 3)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> across(-2800.0f, 2800.0f);
    std::vector<MapItem> items{item(ItemKind::CJ, 0, 0.0f, 0.0f)};
    for (std::size_t i = 0; i < count; ++i) {
        const auto kind = static_cast<ItemKind>(1 + i % 5);
        items.push_back(item(kind, int(i / 5), across(random), across(random), float(i % 7)));
    }
    return items;
}

Route::Options inline_()
{
    Route::Options options;
    options.background = false;
    options.budget = std::chrono::milliseconds(100);
    return options;
}

using Key = std::pair<ItemKind, int>;

std::vector<Key> keys(const Route &route)
{
    std::vector<Key> result;
    for (const Route::Stop &stop : route.stops())
        result.push_back({stop.item.kind, stop.item.number});
    return result;
}

// The list after collecting the item of key, with CJ standing where it was.
std::vector<MapItem> collected(std::vector<MapItem> items, const Key &key)
{
    const auto it = std::find_if(items.begin() + 1, items.end(), [&](const MapItem &i) {
        return i.kind == key.first && i.number == key.second;
    });
    items.front().x = it->x;
    items.front().y = it->y;
    items.front().z = it->z;
    items.erase(it);
    return items;
}

double lengthThrough(const Route &route, const std::vector<Key> &order,
                     const std::vector<MapItem> &items)
{
    double length = 0.0;
    gamelink::WorldPoint from = route.start();
    for (const Key &key : order) {
        for (const MapItem &i : items) {
            if (i.kind == key.first && i.number == key.second) {
                length += from.distanceTo(gamelink::WorldPoint::of(i));
                from = gamelink::WorldPoint::of(i);
            }
        }
    }
    return length;
}

} // namespace

TEST(RouteTest, EveryStopOfTheShownKindsOnceFromCJ)
{
    const std::vector<MapItem> items = world(60);
    struct Row
    {
        int flags;
        std::size_t stops;
    };
    for (const Row row : {Row{allKinds, 60}, Row{0x2 | 0x10, 24}, Row{0x1, 0}, Row{0x0, 0}}) {
        Route route(inline_());
        EXPECT_TRUE(route.update(items, gamelink::KindSet::fromBits(std::uint32_t(row.flags))));
        const std::vector<Key> order = keys(route);
        EXPECT_EQ(order.size(), row.stops) << row.flags;
        EXPECT_EQ(std::set<Key>(order.begin(), order.end()).size(), order.size()) << row.flags;
        for (const Route::Stop &stop : route.stops())
            EXPECT_TRUE(row.flags & (1 << static_cast<int>(stop.item.kind))) << row.flags;
        EXPECT_EQ(route.next().has_value(), row.stops > 0);
        if (route.next()) {
            EXPECT_EQ(route.next()->item, route.stops().front().item);
            EXPECT_DOUBLE_EQ(route.nextDistance(),
                             route.start().distanceTo(route.stops().front().at));
        }
        EXPECT_NEAR(route.length(), lengthThrough(route, order, items), 1e-6);
    }
}

// Collecting keeps the plan: the rest of the order as it was, or mended to something shorter,
// and no new plan is made.
TEST(RouteTest, CollectingLeavesTheRestOfTheOrder)
{
    for (const bool next : {true, false}) {
        std::vector<MapItem> items = world(120);
        Route route(inline_());
        route.update(items, gamelink::KindSet::fromBits(std::uint32_t(allKinds)));
        for (int round = 0; round < 20; ++round) {
            std::vector<Key> before = keys(route);
            // The next stop, or one further on, collected out of turn.
            const std::size_t taken = next ? 0 : before.size() / 2;
            const Key key = before[taken];
            const std::vector<MapItem> after = collected(items, key);
            if (next) {
                items = after;
            } else {
                items = after;
                items.front() = route.stops().front().item; // CJ where he was heading
                items.front().kind = ItemKind::CJ;
            }
            EXPECT_TRUE(route.update(items, gamelink::KindSet::fromBits(std::uint32_t(allKinds))));
            before.erase(before.begin() + std::ptrdiff_t(taken));
            const std::vector<Key> now = keys(route);
            ASSERT_EQ(std::set<Key>(now.begin(), now.end()),
                      std::set<Key>(before.begin(), before.end()));
            EXPECT_LE(lengthThrough(route, now, items), lengthThrough(route, before, items) + 1e-6);
            // Mended near the gap only: most stops keep the stop after them, and no long stretch
            // is turned round.
            std::size_t moved = 0;
            for (std::size_t i = 0; i + 1 < now.size(); ++i) {
                const auto at = std::find(before.begin(), before.end(), now[i]);
                if (at + 1 == before.end() || *(at + 1) != now[i + 1])
                    ++moved;
            }
            EXPECT_LE(moved, 16u) << "round " << round;
            EXPECT_EQ(route.fullPlans(), 1);
        }
    }
}

// A stray is rejoined into the order, not planned anew; the rest of the time as before.
TEST(RouteTest, NewPlanWhenKindsChangeItemsAppearOrTurnedOnAgain)
{
    struct Row
    {
        const char *name;
        int plans; // after the change
        int rejoins;
    };
    const Row rows[] = {{"nothing happens", 1, 0},      {"a kind hidden", 2, 0},
                        {"a kind shown", 2, 0},         {"CJ 150 m off his leg", 1, 0},
                        {"CJ 250 m off his leg", 1, 1}, {"an item appears", 2, 0},
                        {"the route cleared", 2, 0},    {"the game not found", 1, 0}};
    for (const Row &row : rows) {
        std::vector<MapItem> items = world(40);
        int flags = allKinds & ~0x8;
        Route route(inline_());
        route.update(items, gamelink::KindSet::fromBits(std::uint32_t(flags)));
        ASSERT_EQ(route.fullPlans(), 1);
        const std::string name = row.name;
        // Off the leg from where he started towards the next stop, at its side.
        const gamelink::WorldPoint to = route.stops().front().at;
        const double length = std::hypot(to.x, to.y);
        auto offLeg = [&](double d) {
            items.front().x = float((to.x / 2 - to.y / length * d));
            items.front().y = float((to.y / 2 + to.x / length * d));
            items.front().z = float(to.z / 2.0f);
        };
        if (name == "a kind hidden")
            flags &= ~0x2;
        else if (name == "a kind shown")
            flags |= 0x8;
        else if (name == "CJ 150 m off his leg")
            offLeg(150.0);
        else if (name == "CJ 250 m off his leg")
            offLeg(250.0);
        else if (name == "an item appears")
            items.push_back(item(ItemKind::Tag, 99, 100.0f, 100.0f));
        else if (name == "the route cleared")
            route.clear();
        else if (name == "the game not found")
            items.clear();
        const std::vector<Key> before = keys(route);
        route.update(items, gamelink::KindSet::fromBits(std::uint32_t(flags)));
        EXPECT_EQ(route.fullPlans(), row.plans) << name;
        EXPECT_EQ(route.rejoins(), row.rejoins) << name;
        if (row.rejoins) {
            const std::vector<Key> now = keys(route);
            EXPECT_EQ(std::set<Key>(now.begin(), now.end()),
                      std::set<Key>(before.begin(), before.end()));
        }
    }
}

namespace {

// Three towns of collectibles with a thin scatter between them, as the game's are.
std::vector<MapItem> towns(std::size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    const float centres[][2] = {{1800.0f, -1600.0f}, {-2000.0f, 200.0f}, {1800.0f, 1900.0f}};
    std::normal_distribution<float> spread(0.0f, 450.0f);
    std::uniform_real_distribution<float> across(-2800.0f, 2800.0f);
    std::vector<MapItem> items{item(ItemKind::CJ, 0, 0.0f, 0.0f)};
    for (std::size_t i = 0; i < count; ++i) {
        const auto kind = static_cast<ItemKind>(1 + i % 5);
        float x = across(random), y = across(random);
        if (i % 8 != 0) {
            const auto &town = centres[i % 3];
            x = town[0] + spread(random);
            y = town[1] + spread(random);
        }
        items.push_back(item(kind, int(i / 5), x, y, float(i % 11)));
    }
    return items;
}

void placeCJ(std::vector<MapItem> &items, const gamelink::WorldPoint &at)
{
    items.front().x = float(at.x);
    items.front().y = float(at.y);
    items.front().z = float(at.z);
}

} // namespace

// CJ leaves his leg fifty times in a row, each time by more than the route bears: each stray is
// mended into the order the route has, with no new plan, every stop still once, and the order
// after the last one is within 3 % of a whole plan made afresh from where he ends up.
TEST(RouteTest, FiftyStraysStayNearAWholePlan)
{
    enum class Stray { BesideTheLeg, AcrossTheMap, CollectingBetween };
    struct Row
    {
        const char *name;
        std::vector<MapItem> items;
        Stray stray;
    };
    const Row rows[] = {
        {"scatter of 300, beside the leg", world(300, 5), Stray::BesideTheLeg},
        {"scatter of 300, across the map", world(300, 6), Stray::AcrossTheMap},
        {"scatter of 300, collecting between", world(300, 7), Stray::CollectingBetween},
        {"three towns of 320, beside the leg", towns(320, 8), Stray::BesideTheLeg},
        {"three towns of 320, across the map", towns(320, 9), Stray::AcrossTheMap},
        {"three towns of 320, collecting between", towns(320, 10), Stray::CollectingBetween},
        {"scatter of 60, across the map", world(60, 11), Stray::AcrossTheMap},
    };
    Route::Options whole;
    whole.background = false;
    whole.budget = std::chrono::milliseconds(500);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<MapItem> items = row.items;
        std::mt19937 random(17);
        std::uniform_real_distribution<double> across(-2800.0, 2800.0);
        std::uniform_real_distribution<double> aside(250.0, 600.0);
        Route route(whole);
        route.update(items, gamelink::KindSet::fromBits(std::uint32_t(allKinds)));
        for (int stray = 0; stray < 50; ++stray) {
            if (row.stray == Stray::CollectingBetween && route.stops().size() > 1) {
                const Route::Stop next = *route.next();
                items = collected(items, {next.item.kind, next.item.number});
                route.update(items, gamelink::KindSet::fromBits(std::uint32_t(allKinds)));
            }
            const gamelink::WorldPoint leg = route.start();
            const gamelink::WorldPoint to = route.next()->at;
            gamelink::WorldPoint at;
            if (row.stray == Stray::AcrossTheMap) {
                do
                    at = {across(random), across(random), 0.0};
                while (at.distanceToSegment(leg, to) <= Route::replanDistance * 1.01);
            } else {
                // Off the middle of his leg, to one side.
                const double dx = to.x - leg.x, dy = to.y - leg.y;
                const double length = std::max(std::hypot(dx, dy), 1.0);
                const double d = aside(random) * (random() % 2 ? 1.0 : -1.0);
                at = {(leg.x + to.x) / 2 - dy / length * d, (leg.y + to.y) / 2 + dx / length * d,
                      0.0};
            }
            placeCJ(items, at);
            route.update(items, gamelink::KindSet::fromBits(std::uint32_t(allKinds)));
            ASSERT_EQ(route.rejoins(), stray + 1);
        }
        EXPECT_EQ(route.fullPlans(), 1);
        std::set<Key> listed;
        for (std::size_t i = 1; i < items.size(); ++i)
            listed.insert({items[i].kind, items[i].number});
        const std::vector<Key> order = keys(route);
        EXPECT_EQ(order.size(), listed.size());
        EXPECT_EQ(std::set<Key>(order.begin(), order.end()), listed);

        Route fresh(whole);
        fresh.update(items, gamelink::KindSet::fromBits(std::uint32_t(allKinds)));
        std::printf("%-40s %zu stops: after 50 strays %.0f m, a whole plan %.0f m (%+.2f %%)\n",
                    row.name, order.size(), route.length(), fresh.length(),
                    (route.length() / fresh.length() - 1.0) * 100.0);
        EXPECT_LE(route.length(), fresh.length() * 1.03);
    }
}

// Collectibles in a city the story keeps closed are no stops, only counted for the kinds shown;
// once the city opens they are items the plan does not hold, and a whole plan takes them in.
TEST(RouteTest, LockedOnesLeftOutUntilTheirCityOpens)
{
    std::vector<MapItem> items = world(80, 12);
    std::set<Key> lockedKeys;
    for (std::size_t i = 1; i < items.size(); ++i) {
        items[i].locked = WorldPoint::of(items[i]).x > 1200.0;
        if (items[i].locked)
            lockedKeys.insert({items[i].kind, items[i].number});
    }
    ASSERT_GT(lockedKeys.size(), 5u);
    struct Row
    {
        const char *name;
        int flags;
    };
    const Row rows[] = {{"all kinds", allKinds}, {"tags and oysters", 0x2 | 0x10}, {"none", 0x1}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        int locked = 0, open = 0;
        for (std::size_t i = 1; i < items.size(); ++i) {
            if (row.flags & (1 << static_cast<int>(items[i].kind)))
                ++(items[i].locked ? locked : open);
        }
        Route route(inline_());
        route.update(items, gamelink::KindSet::fromBits(std::uint32_t(row.flags)));
        EXPECT_EQ(route.stops().size(), std::size_t(open));
        EXPECT_EQ(route.lockedLeft(), locked);
        for (const Key &key : keys(route))
            EXPECT_EQ(lockedKeys.count(key), 0u);
        // A stray changes neither.
        placeCJ(items, {-2500.0, 2500.0, 0.0});
        route.update(items, gamelink::KindSet::fromBits(std::uint32_t(row.flags)));
        EXPECT_EQ(route.stops().size(), std::size_t(open));
        EXPECT_EQ(route.lockedLeft(), locked);
        placeCJ(items, {});
    }

    Route route(inline_());
    route.update(items, gamelink::KindSet::fromBits(std::uint32_t(allKinds)));
    std::vector<MapItem> opened = items;
    for (MapItem &i : opened)
        i.locked = false;
    EXPECT_TRUE(route.update(opened, gamelink::KindSet::fromBits(std::uint32_t(allKinds))));
    EXPECT_EQ(route.fullPlans(), 2);
    EXPECT_EQ(route.stops().size(), 80u);
    EXPECT_EQ(route.lockedLeft(), 0);
}

TEST(RouteTest, NothingLeft)
{
    Route route(inline_());
    std::vector<MapItem> items = {item(ItemKind::CJ, 0, 10.0f, 10.0f),
                                  item(ItemKind::Oyster, 3, 20.0f, 10.0f, -12.0f)};
    route.update(items, gamelink::KindSet::fromBits(std::uint32_t(allKinds)));
    ASSERT_EQ(route.stops().size(), 1u);
    EXPECT_NEAR(route.nextDistance(), std::hypot(10.0, 12.0), 1e-3);
    items.pop_back();
    EXPECT_TRUE(route.update(items, gamelink::KindSet::fromBits(std::uint32_t(allKinds))));
    EXPECT_FALSE(route.next());
    EXPECT_EQ(route.length(), 0.0);
    EXPECT_FALSE(route.update(items, gamelink::KindSet::fromBits(std::uint32_t(allKinds))));
}

// The planner's thread improves the first descent; what it answers is taken at a later update,
// less what was collected meanwhile, and never longer than what the route holds.
TEST(RouteTest, ThePlannersAnswerIsTakenWhenShorter)
{
    std::vector<MapItem> items = world(300);
    Route::Options options;
    options.budget = std::chrono::milliseconds(300);
    Route route(options);
    route.update(items, gamelink::KindSet::fromBits(std::uint32_t(allKinds)));
    const double first = route.length();
    const Key key = keys(route)[3];
    items = collected(items, key);
    items.front() = world(300).front();
    const double mended =
        (route.update(items, gamelink::KindSet::fromBits(std::uint32_t(allKinds))), route.length());
    route.waitForPlanner();
    route.update(items, gamelink::KindSet::fromBits(std::uint32_t(allKinds)));
    EXPECT_LE(route.length(), mended + 1e-6);
    EXPECT_LE(route.length(), first + 1e-6);
    const std::vector<Key> now = keys(route);
    EXPECT_EQ(now.size(), 299u);
    EXPECT_EQ(std::count(now.begin(), now.end(), key), 0);
    EXPECT_EQ(route.fullPlans(), 1);
}

// A stray while the planner's thread still works: its answer, planned from where CJ stood, is
// joined where he is now before it is weighed, and no second plan is asked for. The rejoin here
// has no time for kicks, so that the answer is sure to be the shorter.
TEST(RouteTest, ThePlannersAnswerAfterAStrayStartsWhereCJIs)
{
    std::vector<MapItem> items = world(300, 13);
    Route::Options options;
    options.budget = std::chrono::milliseconds(300);
    options.rejoinBudget = {};
    Route route(options);
    route.update(items, gamelink::KindSet::fromBits(std::uint32_t(allKinds)));
    placeCJ(items, {2600.0, -2600.0, 0.0});
    route.update(items, gamelink::KindSet::fromBits(std::uint32_t(allKinds)));
    ASSERT_EQ(route.rejoins(), 1);
    const double rejoined = route.length();
    route.waitForPlanner();
    route.update(items, gamelink::KindSet::fromBits(std::uint32_t(allKinds)));
    EXPECT_DOUBLE_EQ(route.start().x, WorldPoint::of(items.front()).x);
    EXPECT_LT(route.length(), rejoined);
    EXPECT_NEAR(route.length(), lengthThrough(route, keys(route), items), 1e-6);
    EXPECT_EQ(keys(route).size(), 300u);
    EXPECT_EQ(route.fullPlans(), 1);
    EXPECT_EQ(route.rejoins(), 1);
}
