/*
 * Checks the texts shown for a save and for a failed live link. shown names the file and its save
 * time to the minute, and iso gives the whole time. ItemText::linkProblem explains why the live
 * game is not read and which save is shown instead.
 */
#include "gamesave/SaveText.h"

#include "gamelink/ItemText.h"

#include <gtest/gtest.h>

using gamelink::GameRelease;
using gamelink::ItemText;
using gamelink::LinkStatus;
using gamesave::SavedTime;
using gamesave::SaveText;

TEST(SaveText, NamesTheFileAndWhenItWasSaved)
{
    const SavedTime evening{2026, 12, 17, 18, 4, 30};
    // shown drops the seconds, which iso keeps.
    EXPECT_EQ(SaveText::shown("GTASAsf3.b", evening),
              "from save GTASAsf3.b (saved 2026-12-17 18:04)");
    EXPECT_EQ(SaveText::iso(evening), "2026-12-17T18:04:30");
    const SavedTime morning{2025, 1, 2, 3, 4, 5};
    EXPECT_EQ(SaveText::shown("GTASAsf8.b", morning),
              "from save GTASAsf8.b (saved 2025-01-02 03:04)");
    // A damaged time is still digits in their places.
    EXPECT_EQ(SaveText::iso(SavedTime{65535, 400, -1, 99, 99, 99}), "9999-99-00T99:99:99");
}

TEST(SaveText, TheLinkSaysWhatIsShownInsteadOfTheLiveGame)
{
    const struct
    {
        LinkStatus status;
        GameRelease release;
        const char *save;
        const char *text;
    } cases[] = {
        {LinkStatus::UnsupportedRelease, GameRelease::Steam2014, "GTASAsf3.b",
         "GTA:SA Steam 2014 is not read live: showing save GTASAsf3.b"},
        {LinkStatus::UnsupportedRelease, GameRelease::Steam2014, "",
         "GTA:SA Steam 2014 is not read live: use 1.0 US or a downgraded copy, or open a save with "
         "--save"},
        {LinkStatus::UnsupportedRelease, GameRelease::Steam2014R1, "GTASAsf1.b",
         "GTA:SA Steam 2014 r1 is not read live: showing save GTASAsf1.b"},
        {LinkStatus::UnsupportedRelease, GameRelease::V101US, "GTASAsf2.b",
         "GTA:SA 1.01 US is not read live: showing save GTASAsf2.b"},
        {LinkStatus::AccessDenied, GameRelease::Unknown, "GTASAsf3.b",
         "GTA:SA found, but reading its memory was refused: showing save GTASAsf3.b"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ItemText::linkProblem(c.status, c.release, c.save), c.text);
}
