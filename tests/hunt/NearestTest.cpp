// N's choice and the route measure alike: straight lines in three dimensions.

#include "hunt/Nearest.h"

#include "gamelink/ItemKind.h"
#include "hunt/Route.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>

using gamelink::ItemKind;
using gamelink::MapItem;

namespace {

MapItem item(ItemKind kind, int number, float x, float y, float z, bool locked = false)
{
    return {kind, x, y, z, number, 0.0f, locked};
}

} // namespace

TEST(NearestTest, DepthCounts)
{
    // On the map the oyster is nearer; under 250 m of water it is not.
    const std::vector<MapItem> items = {item(ItemKind::CJ, 0, 0, 0, 0),
                                        item(ItemKind::Oyster, 0, 0, 300, -250),
                                        item(ItemKind::Tag, 0, 350, 0, 0)};
    struct Row
    {
        int flags;
        ItemKind kind;
        double distance;
    };
    for (const Row row : {Row{0x13f, ItemKind::Tag, 350.0},
                          Row{0x10, ItemKind::Oyster, std::hypot(300.0, 250.0)}}) {
        const auto nearest =
            hunt::Nearest::find(items, gamelink::KindSet::fromBits(std::uint32_t(row.flags)));
        ASSERT_TRUE(nearest);
        EXPECT_EQ(nearest->item.kind, row.kind);
        EXPECT_NEAR(nearest->worldDistance, row.distance, 1e-3);
        // The route to that one stop is as long as N says.
        hunt::Route::Options inline_;
        inline_.background = false;
        hunt::Route route(inline_);
        route.update(items, gamelink::KindSet::fromBits(
                                std::uint32_t(1 | (1 << static_cast<int>(row.kind)))));
        EXPECT_DOUBLE_EQ(route.nextDistance(), nearest->worldDistance);
        EXPECT_DOUBLE_EQ(route.length(), nearest->worldDistance);
    }
}

// A locked collectible is never N's choice, however near: the next unlocked one of the kinds
// shown is, or none.
TEST(NearestTest, LockedOnesLeftOut)
{
    const std::vector<MapItem> items = {
        item(ItemKind::CJ, 0, 0, 0, 0), item(ItemKind::Tag, 0, 50, 0, 0, true),
        item(ItemKind::Tag, 1, 0, 400, 0), item(ItemKind::Oyster, 0, 10, 0, 0, true),
        item(ItemKind::Horseshoe, 0, 0, 300, 0)};
    struct Row
    {
        const char *name;
        int flags;
        int kind; // -1: none
        int number;
    };
    const Row rows[] = {
        {"all kinds: the horseshoe behind two locked ones", 0x13f, int(ItemKind::Horseshoe), 0},
        {"tags: the unlocked one", 0x2, int(ItemKind::Tag), 1},
        {"oysters: only a locked one", 0x10, -1, 0},
    };
    for (const Row &row : rows) {
        const auto nearest =
            hunt::Nearest::find(items, gamelink::KindSet::fromBits(std::uint32_t(row.flags)));
        EXPECT_EQ(nearest.has_value(), row.kind >= 0) << row.name;
        if (nearest) {
            EXPECT_EQ(static_cast<int>(nearest->item.kind), row.kind) << row.name;
            EXPECT_EQ(nearest->item.number, row.number) << row.name;
        }
    }
}
