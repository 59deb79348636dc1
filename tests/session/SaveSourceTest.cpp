/*
 * Checks the save-file sources behind GameSession. SaveSource reads a written save into snapshots.
 * GameOrSaveSource falls back to the newest save under Wine's prefix when the running game's
 * release is not read live. Saves are built by TestSave and written into temporary folders from
 * SaveFolder, and OriginText::status gives the status line each snapshot reports. A snapshot from
 * a save shows no trail, and its teleports are refused with the FromSave status.
 */
#include "session/SaveSource.h"

#include "gamelink/MemoryImage.h"
#include "session/GameOrSaveSource.h"
#include "session/GameSession.h"
#include "session/OriginText.h"
#include "tests/gamesave/SaveFolder.h"
#include "tests/gamesave/TestSave.h"
#include "tools/scenario/Scenario.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace fs = std::filesystem;
using gamelink::ItemKind;
using gamelink::LinkStatus;
using session::GameSession;
using session::Origin;

namespace {

using Folder = SaveFolder;

void write(const fs::path &file, const std::vector<std::uint8_t> &bytes)
{
    SaveFolder::write(file, bytes);
}

TestSave hunt()
{
    // The test below expects stored pickup coordinates to read back divided by 8: the first
    // pickup's 8 * 500 appears as x 500.
    TestSave s;
    s.pickups = {
        {8 * 500, 8 * -1500, 8 * 5, 1253, 3}, {0, 0, 0, 1253, 0}, {8 * 10, 8 * 20, 8, 954, 20}};
    s.tagAlphas = {0, 255, 17};
    s.jumps = {{{-10, -20, 0}, {10, 20, 4}, 0}};
    s.intStats = {{181, 2}};
    s.progress = 18.7f;
    return s;
}

} // namespace

TEST(SaveSource, GivesTheSessionsSnapshotsOfTheSave)
{
    Folder folder;
    const fs::path file = folder.path() / "GTASAsf3.b";
    // The file name given to the save is what the snapshot's origin and status text report.
    write(file, hunt().bytes());
    GameSession game(std::make_unique<session::SaveSource>(file));
    const auto shot = game.refresh().snapshot;
    ASSERT_TRUE(shot->found());
    EXPECT_EQ(shot->origin().kind, Origin::Kind::Save);
    EXPECT_EQ(shot->origin().file, "GTASAsf3.b");
    EXPECT_EQ(session::OriginText::status(shot->reading),
              "from save GTASAsf3.b (saved 2026-12-17 18:04)");
    ASSERT_TRUE(shot->playerKnown());
    EXPECT_EQ(shot->player().x, 100.0f);
    EXPECT_EQ(shot->player().y, -200.0f);
    ASSERT_EQ(shot->items().size(), 4u); // CJ, snapshot #0, horseshoe #0, jump #0
    EXPECT_EQ(shot->items()[1].kind, ItemKind::Snapshot);
    EXPECT_EQ(shot->items()[1].x, 500.0f);
    EXPECT_EQ(shot->items()[2].kind, ItemKind::Horseshoe);
    EXPECT_EQ(shot->items()[3].kind, ItemKind::Jump);
    // Of the tag entries, two are counted as unplaced rather than turned into items.
    EXPECT_EQ(shot->reading.unplaced[static_cast<std::size_t>(ItemKind::Tag)], 2);
    ASSERT_TRUE(shot->situation().progress);
    EXPECT_NEAR(*shot->situation().progress, 10.0, 1e-4);
    EXPECT_TRUE(shot->situation().playing());

    // No trail, however often it looks, and no teleport.
    game.refresh();
    EXPECT_TRUE(game.snapshot()->trail->isEmpty());
    const GameSession::Teleported teleported = game.teleport(shot->items()[1]);
    EXPECT_EQ(teleported.outcome, GameSession::TeleportOutcome::Refused);
    EXPECT_EQ(teleported.status, LinkStatus::FromSave);

    // Saved again indoors: the horseshoe found, CJ not shown.
    TestSave inside = hunt();
    // Zeroing the third pickup's type makes the horseshoe count as found. The non-zero area puts
    // CJ indoors, where his position is not known.
    inside.pickups[2].type = 0;
    inside.area = 2;
    write(file, inside.bytes());
    // The same source rereads the file on refresh, and the change reports the horseshoe gone.
    const auto next = game.refresh();
    EXPECT_FALSE(next.snapshot->playerKnown());
    EXPECT_EQ(next.snapshot->items().size(), 3u);
    ASSERT_EQ(next.change.gone.size(), 1u);
    EXPECT_EQ(next.change.gone[0].kind, ItemKind::Horseshoe);
}

TEST(SaveSource, ABadFileIsNamedAndShowsNothing)
{
    Folder folder;
    const fs::path file = folder.path() / "GTASAsf3.b";
    auto bytes = hunt().bytes();
    // Cutting the save to 150000 bytes makes it unreadable. The status names both the cut length
    // and the full length the reader expects.
    bytes.resize(150000);
    write(file, bytes);
    GameSession game(std::make_unique<session::SaveSource>(file));
    const auto shot = game.refresh().snapshot;
    EXPECT_FALSE(shot->found());
    EXPECT_EQ(shot->status(), LinkStatus::SaveUnreadable);
    EXPECT_TRUE(shot->items().empty());
    EXPECT_EQ(session::OriginText::status(shot->reading),
              "GTASAsf3.b is cut short: 150000 of 202752 bytes");
}

// The running game of a release not read live: the newest save of Wine's prefix stands in, and
// the status names both.
TEST(GameOrSaveSource, ASaveStandsInWhileTheGameIsNotReadLive)
{
    Folder home;
    const char *oldHome = std::getenv("HOME");
    const std::string keptHome = oldHome ? oldHome : "";
    // HOME points at an empty temporary folder and WINEPREFIX is unset, so the save search starts
    // with no saves at all.
    setenv("HOME", home.path().c_str(), 1);
    unsetenv("WINEPREFIX");

    scenario::Scenario steam = scenario::Scenario::basic();
    // The Steam 2014 release is not read live, so the first refresh finds nothing and reports
    // UnsupportedRelease from the game.
    steam.release = gamelink::GameRelease::Steam2014;
    auto image = std::make_unique<gamelink::MemoryImage>();
    steam.writeTo(*image);
    GameSession game(std::make_unique<session::GameOrSaveSource>(std::move(image)));
    auto shot = game.refresh().snapshot;
    EXPECT_FALSE(shot->found());
    EXPECT_EQ(shot->status(), LinkStatus::UnsupportedRelease);
    EXPECT_EQ(shot->origin().kind, Origin::Kind::Game);

    const fs::path saves =
        home.path() / ".wine/drive_c/users/player/Documents/GTA San Andreas User Files";
    // The save is written only after the source has looked once, so a later search must be the one
    // that finds it.
    write(saves / "GTASAsf1.b", hunt().bytes());
    // Saves are searched at intervals of searchEvery. The loop keeps refreshing until the save
    // shows or that interval plus two seconds has passed.
    const auto deadline = std::chrono::steady_clock::now() +
                          session::GameOrSaveSource::searchEvery + std::chrono::seconds(2);
    while (!shot->found() && std::chrono::steady_clock::now() < deadline)
        shot = game.refresh().snapshot;
    ASSERT_TRUE(shot->found());
    EXPECT_EQ(shot->origin().kind, Origin::Kind::Save);
    // The origin keeps the status the save stands in for, and the release stays that of the
    // running game.
    EXPECT_EQ(shot->origin().instead, LinkStatus::UnsupportedRelease);
    EXPECT_EQ(shot->release(), gamelink::GameRelease::Steam2014);
    EXPECT_EQ(session::OriginText::status(shot->reading),
              "GTA:SA Steam 2014 is not read live: showing save GTASAsf1.b");
    EXPECT_EQ(shot->items().size(), 4u);
    EXPECT_EQ(game.teleport(shot->items()[1]).status, LinkStatus::FromSave);

    // HOME is restored only when it was set before the test.
    if (oldHome)
        setenv("HOME", keptHome.c_str(), 1);
}
