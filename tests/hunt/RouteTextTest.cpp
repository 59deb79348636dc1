// The route's line of text, shared by the desktop's title and the web map: what it says of the
// route, and of what it leaves out as locked.

#include "hunt/RouteText.h"

#include "gamelink/ItemKind.h"

#include <cstdint>
#include <gtest/gtest.h>

using gamelink::ItemKind;
using gamelink::MapItem;

namespace {

// Places the item on the x axis alone, so its distance from CJ at the origin is |x| world units;
// the titles show 1500 as 1.5 km.
MapItem item(ItemKind kind, int number, float x, bool locked = false)
{
    return {kind, x, 0.0f, 0.0f, number, 0.0f, locked};
}

} // namespace

// Locked items count neither among those to find nor in the route's length. The tag at -2500 would
// otherwise lengthen the 23.4 km, which runs 1500 out and on to 23400.
TEST(RouteTextTest, TitleCountsTheLockedOnesOfTheKindsShown)
{
    struct Row
    {
        const char *name;
        std::vector<MapItem> items; // after CJ at the origin
        // These are kind bits handed to KindSet::fromBits. 0x13f counts both the locked oyster and
        // the locked tag, while 0x3 counts only the tag, so it leaves out the oyster's kind.
        int flags;
        const char *title;
    };
    const Row rows[] = {
        {"none locked",
         {item(ItemKind::Tag, 12, 1500), item(ItemKind::Tag, 13, 23400)},
         0x13f,
         "route: 2 to find, 23.4 km; next tag #12 at (1500/0/0), 1.5 km away"},
        {"two locked",
         {item(ItemKind::Tag, 12, 1500), item(ItemKind::Oyster, 1, 2000, true),
          item(ItemKind::Tag, 14, -2500, true), item(ItemKind::Tag, 13, 23400)},
         0x13f,
         "route: 2 to find, 23.4 km; next tag #12 at (1500/0/0), 1.5 km away; 2 more in cities "
         "not open yet"},
        {"one locked of a kind not shown",
         {item(ItemKind::Tag, 12, 1500), item(ItemKind::Oyster, 1, 2000, true),
          item(ItemKind::Tag, 14, -2500, true), item(ItemKind::Tag, 13, 23400)},
         0x3,
         "route: 2 to find, 23.4 km; next tag #12 at (1500/0/0), 1.5 km away; 1 more in cities "
         "not open yet"},
        {"only locked ones left",
         {item(ItemKind::Oyster, 1, 2000, true), item(ItemKind::Tag, 14, -2500, true)},
         0x13f,
         "nothing left to find; 2 more in cities not open yet."},
        {"nothing left", {}, 0x13f, "nothing left to find."},
    };
    for (const Row &row : rows) {
        // CJ heads every list as the start, numbered 0 at the origin, with each row's items after
        // him.
        std::vector<MapItem> items{item(ItemKind::CJ, 0, 0)};
        items.insert(items.end(), row.items.begin(), row.items.end());
        hunt::Route::Options options;
        // The title is read straight after update, with no wait between.
        options.background = false;
        hunt::Route route(options);
        route.update(items, gamelink::KindSet::fromBits(std::uint32_t(row.flags)));
        // The row's name is streamed so that a failing expectation says which row it was.
        EXPECT_EQ(hunt::RouteText::title(route), row.title) << row.name;
    }
}
