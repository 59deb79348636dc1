// Collecting in a scenario as the game does: a tag or jump already done is not counted twice, so
// the counts stay below the scan's guards while any record is still to be found.

#include "gamelink/GameLink.h"
#include "gamelink/MemoryImage.h"
#include "tools/scenario/Scenario.h"

#include <gtest/gtest.h>

using gamelink::GameLink;
using gamelink::ItemKind;
using gamelink::MemoryImage;
using scenario::Scenario;

namespace {

struct RecollectCase
{
    const char *name;
    ItemKind kind;
};

class Recollect : public ::testing::TestWithParam<RecollectCase>
{
};

TEST_P(Recollect, CountsOnlyOnce)
{
    const ItemKind kind = GetParam().kind;
    // Every record done except number 0; the count one below the guard.
    Scenario s;
    if (kind == ItemKind::Tag) {
        s.tags.resize(100);
        for (std::size_t t = 1; t < s.tags.size(); ++t)
            s.tags[t].state = 255;
    } else {
        s.jumps.resize(70);
        for (std::size_t j = 1; j < s.jumps.size(); ++j)
            s.jumps[j].done = 1;
    }
    auto owned = std::make_unique<MemoryImage>();
    std::span<std::uint8_t> block = owned->map(Scenario::base, Scenario::size);
    s.writeTo(block);

    ASSERT_TRUE(Scenario::collect(block, kind, 5)); // already done
    GameLink link(std::move(owned));
    ASSERT_EQ(link.items().size(), 2u);
    EXPECT_EQ(link.items()[1].kind, kind);
    EXPECT_EQ(link.items()[1].number, 0);

    ASSERT_TRUE(Scenario::collect(block, kind, 0));
    ASSERT_TRUE(link.refresh());
    EXPECT_EQ(link.items().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Recollect,
                         ::testing::Values(RecollectCase{"tag", ItemKind::Tag},
                                           RecollectCase{"jump", ItemKind::Jump}),
                         [](const auto &p) { return std::string(p.param.name); });

} // namespace
