/*
 * Checks the fixed strings of TextTable and the bit values of KindSet. An icon path joins the
 * image folder, the kind's name and the image extension, and the folder's separator differs on
 * Windows. Kind numbers outside the kinds give an empty name.
 */
#include "gamelink/TextTable.h"

#include "gamelink/ItemKind.h"
#include "gamelink/KindSet.h"

#include <gtest/gtest.h>

using gamelink::ItemKind;
using gamelink::TextTable;

TEST(TextTable, IconPathsAndTexts)
{
    const auto path = [](ItemKind kind) {
        return std::string(TextTable::imageFolder) + std::string(TextTable::kindName(kind)) +
               std::string(TextTable::imageExtension);
    };
#ifdef _WIN32
    const std::string folder = ".\\images\\";
#else
    const std::string folder = "./images/";
#endif
    EXPECT_EQ(path(ItemKind::CJ), folder + "CJ.png");
    EXPECT_EQ(path(ItemKind::Jump), folder + "jump.png");
    EXPECT_EQ(TextTable::teleportHint(ItemKind::CJ), " ");
    EXPECT_TRUE(TextTable::teleportWarning.starts_with("\n\nAttention:"));
    EXPECT_TRUE(TextTable::teleportWarning.ends_with(".\n"));
    // Both 6 and -1 fall outside the kinds, so each gets the empty name rather than an error.
    EXPECT_EQ(TextTable::kindName(6), "");
    EXPECT_EQ(TextTable::kindName(-1), "");
    // CJ is bit 0 (value 1) and Jump is bit 5 (value 32), and the collectibles set is every kind
    // except CJ.
    EXPECT_EQ(gamelink::KindSet::only(ItemKind::CJ).bits(), 1u);
    EXPECT_EQ(gamelink::KindSet::only(ItemKind::Jump).bits(), 32u);
    EXPECT_EQ(gamelink::KindSet::collectibles(), gamelink::KindSet::all().without(ItemKind::CJ));
}
