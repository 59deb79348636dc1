// The link against a stand-in game running as its own process, read and written across the
// process boundary through the Linux provider.

#include "gamelink/LinuxMemory.h"

#include "gamelink/GameLayout.h"
#include "gamelink/GameLink.h"
#include "gamelink/ItemKind.h"
#include "gamelink/MemoryImage.h"
#include "tests/gamelink/GameLinkFixture.h"
#include "tests/gamelink/StandinProcess.h"
#include "tests/gamelink/TestDisplay.h"
#include "tools/scenario/Scenario.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <numbers>
#include <optional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using gamelink::AttachResult;
using gamelink::GameLink;
using gamelink::GameRelease;
using gamelink::ItemKind;
using gamelink::LinkStatus;
using gamelink::LinuxMemory;
using gamelink::MapItem;
using gamelink::MemoryImage;
using gamelink::ProcessMemory;
using scenario::Scenario;
namespace L = gamelink::layout;

namespace {

// Passes every step on and keeps a log of what the link touched.
class RecordingMemory : public ProcessMemory
{
public:
    // One logged call: whether it wrote, where, and how many bytes.
    struct Access
    {
        bool write;
        std::uint32_t address;
        std::size_t size;
    };

    // The log is held by reference, so the vector must outlive this object. Test code reads it
    // after the link is done.
    explicit RecordingMemory(std::vector<Access> &log) : m_log(log) {}
    AttachResult attach(std::u16string_view title) override { return m_inner.attach(title); }
    bool read(std::uint32_t address, void *buffer, std::size_t size) override
    {
        // Each call is logged before it is forwarded, so failed reads appear in the log too.
        m_log.push_back({false, address, size});
        return m_inner.read(address, buffer, size);
    }
    bool write(std::uint32_t address, const void *buffer, std::size_t size) override
    {
        m_log.push_back({true, address, size});
        return m_inner.write(address, buffer, size);
    }
    void close() override { m_inner.close(); }
    // attach, close and moduleBase are forwarded without being logged; only reads and writes reach
    // the log.
    std::optional<std::uint32_t> moduleBase() override { return m_inner.moduleBase(); }

private:
    LinuxMemory m_inner;
    std::vector<Access> &m_log;
};

// A fresh provider for a GameLink to own.
std::unique_ptr<ProcessMemory> linuxMemory()
{
    return std::make_unique<LinuxMemory>();
}

// Kind, position, number and heading must be exactly equal, so values read across processes must
// be bit for bit those read from the image. locked is not compared.
void expectSameItems(const std::vector<MapItem> &actual, const std::vector<MapItem> &expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE("item " + std::to_string(i));
        EXPECT_EQ(actual[i].kind, expected[i].kind);
        EXPECT_EQ(actual[i].x, expected[i].x);
        EXPECT_EQ(actual[i].y, expected[i].y);
        EXPECT_EQ(actual[i].z, expected[i].z);
        EXPECT_EQ(actual[i].number, expected[i].number);
        EXPECT_EQ(actual[i].heading, expected[i].heading);
    }
}

// What the link finds in a memory image holding the same scenario.
std::vector<MapItem> imageItems(const Scenario &scenario,
                                std::optional<std::uint32_t> unreadablePage = std::nullopt)
{
    auto image = std::make_unique<MemoryImage>();
    scenario.writeTo(*image);
    // One page of the system's page size is made unreadable, matching the page protected in the
    // game process in UnreadablePage.
    if (unreadablePage)
        image->markUnreadable(*unreadablePage, static_cast<std::size_t>(sysconf(_SC_PAGESIZE)));
    GameLink link(std::move(image));
    return link.items();
}

class LinuxMemoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running.
        if (!std::getenv("DISPLAY"))
            FAIL() << "needs an X display in $DISPLAY (scripts/test.sh starts Xvfb)";
        // The X server drops a killed client's windows when it gets round to the closed
        // socket, which on a busy machine can be after the next test has started looking.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Polls every 10 ms with a fresh provider until no window bears the title. After 10
        // seconds the test goes ahead anyway.
        while (LinuxMemory().attach(GameLink::windowTitle) != AttachResult::NotRunning &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
};

// scenario and release go to the game process as arguments. expected is the release the link must
// name.
struct ScanCase
{
    const char *name;
    const char *scenario;
    const char *release;
    GameRelease expected;
};

class ScanAcrossProcesses : public LinuxMemoryTest, public ::testing::WithParamInterface<ScanCase>
{
};

TEST_P(ScanAcrossProcesses, FindsTheGameByTitleAndScansAsFromAnImage)
{
    const ScanCase &c = GetParam();
    StandinProcess game({"--scenario", c.scenario, "--release", c.release});
    ASSERT_TRUE(game.ready());

    GameLink link(linuxMemory());
    ASSERT_TRUE(link.refresh());
    EXPECT_EQ(link.status(), LinkStatus::Ok);
    EXPECT_EQ(link.release(), c.expected);

    // Only basic and empty are used; any other name would fall to the default empty Scenario. The
    // player comes from the running game, so both lists place him alike.
    Scenario reference = std::string(c.scenario) == "basic" ? Scenario::basic() : Scenario{};
    reference.release = c.expected;
    reference.player = game.player();
    expectSameItems(link.items(), imageItems(reference));
}

INSTANTIATE_TEST_SUITE_P(Releases, ScanAcrossProcesses,
                         ::testing::Values(ScanCase{"basicUs", "basic", "us", GameRelease::V10US},
                                           ScanCase{"basicEu", "basic", "eu", GameRelease::V10EU},
                                           ScanCase{"emptyUs", "empty", "us", GameRelease::V10US}),
                         [](const auto &p) { return std::string(p.param.name); });

struct TeleportCase
{
    const char *name;
    MapItem item;
    std::array<float, 3> expected; // world units the game receives
};

class TeleportAcrossProcesses : public LinuxMemoryTest,
                                public ::testing::WithParamInterface<TeleportCase>
{
};

// Fields not set here keep MapItem's defaults.
MapItem itemAt(ItemKind kind, float x, float y, float z, float heading = 0.0f)
{
    MapItem item;
    item.kind = kind;
    item.x = x;
    item.y = y;
    item.z = z;
    item.heading = heading;
    return item;
}

TEST_P(TeleportAcrossProcesses, MovesThePlayerOfTheGame)
{
    const TeleportCase &c = GetParam();
    StandinProcess game;
    ASSERT_TRUE(game.ready());
    GameLink link(linuxMemory());

    // No refresh comes before the teleport, yet it must succeed on a fresh link.
    ASSERT_TRUE(link.teleport(c.item));
    EXPECT_EQ(link.status(), LinkStatus::Ok);
    const std::array<float, 3> player = game.player();
    // Exact equality: the floats written arrive in the game unchanged.
    EXPECT_EQ(player[0], c.expected[0]);
    EXPECT_EQ(player[1], c.expected[1]);
    EXPECT_EQ(player[2], c.expected[2]);

    // The next scan reads the new position back.
    ASSERT_TRUE(link.refresh());
    EXPECT_EQ(link.playerPosition().x, c.expected[0]);
    EXPECT_EQ(link.playerPosition().y, c.expected[1]);
}

// Every target is lifted 0.05 above its z. A tag puts him one unit back against its heading:
// heading 0 takes 1 off x, and a quarter turn takes 1 off y. The jump's heading of 1 has no
// effect. Its z is 60 + 0.05 worked in double, then rounded to float.
INSTANTIATE_TEST_SUITE_P(
    Kinds, TeleportAcrossProcesses,
    ::testing::Values(TeleportCase{"snapshot",
                                   itemAt(ItemKind::Snapshot, 3000.0f, -1500.0f, 0.0f),
                                   {3000.0f, -1500.0f, 0.05f}},
                      TeleportCase{"tagHeadingZero",
                                   itemAt(ItemKind::Tag, 1500.0f, 0.0f, 0.0f, 0.0f),
                                   {1499.0f, 0.0f, 0.05f}},
                      TeleportCase{
                          "tagHeadingQuarter",
                          itemAt(ItemKind::Tag, 1500.0f, 0.0f, 0.0f, std::numbers::pi_v<float> / 2),
                          {1500.0f, -1.0f, 0.05f}},
                      TeleportCase{"jumpIgnoresHeading",
                                   itemAt(ItemKind::Jump, -600.0f, 1200.0f, 60.0f, 1.0f),
                                   {-600.0f, 1200.0f, static_cast<float>(60.0f + 0.05)}}),
    [](const auto &p) { return std::string(p.param.name); });

struct EntityCase
{
    const char *name;
    std::vector<std::string> commands; // to the stand-in, before the link looks
    std::array<float, 3> cj;           // world units
    const char *moved;                 // what a teleport writes: "player" (the ped) or "vehicle"
};

class EntityAcrossProcesses : public LinuxMemoryTest,
                              public ::testing::WithParamInterface<EntityCase>
{
};

// The game's player is the ped or the vehicle he sits in, whatever the camera follows; what the
// link reads and writes of him across the process boundary.
TEST_P(EntityAcrossProcesses, IsReadAndMovedWhereTheGameHasHim)
{
    StandinProcess game;
    ASSERT_TRUE(game.ready());
    // Each command must be accepted before the link looks.
    for (const std::string &command : GetParam().commands)
        ASSERT_EQ(game.command(command), "ok") << command;
    const std::array<float, 3> ped = game.player();
    const std::array<float, 3> vehicle = game.position("vehicle");
    const std::array<float, 3> camera = game.position("camera");
    GameLink link(linuxMemory());
    // Checked on the new link without a refresh.
    ASSERT_TRUE(link.playerKnown());
    const std::array<float, 3> &at = GetParam().cj;
    // cj is where the link must place him: the vehicle's position when he sits in one, otherwise
    // the ped's, even in a cutscene that points the camera elsewhere.
    EXPECT_EQ(link.playerPosition(), (gamelink::PathPoint{at[0], at[1], at[2]}));

    ASSERT_TRUE(link.teleport(itemAt(ItemKind::Snapshot, 3000.0f, -1500.0f, 0.0f)));
    const std::array<float, 3> target{3000.0f, -1500.0f, 0.05f};
    const bool intoVehicle = std::string(GetParam().moved) == "vehicle";
    // Exactly one of ped and vehicle moves to the target; the other stays where it was.
    EXPECT_EQ(game.player(), intoVehicle ? ped : target);
    EXPECT_EQ(game.position("vehicle"), intoVehicle ? target : vehicle);
    // When the camera follows neither ped nor vehicle, its actor must not be moved.
    if (camera != ped && camera != vehicle) {
        EXPECT_EQ(game.position("camera"), camera) << "the camera's actor moved";
    }
    ASSERT_TRUE(link.refresh());
    EXPECT_EQ(link.playerPosition(), (gamelink::PathPoint{target[0], target[1], target[2]}));
}

// seat null puts him in a null vehicle, which reads as on foot. A cutscene started while seated
// keeps the vehicle as the entity moved.
INSTANTIATE_TEST_SUITE_P(
    Modes, EntityAcrossProcesses,
    ::testing::Values(
        EntityCase{"onFoot", {}, {1500.0f, -1000.0f, 20.0f}, "player"},
        EntityCase{"cutscene", {"cutscene -900 700 3"}, {1500.0f, -1000.0f, 20.0f}, "player"},
        EntityCase{"inVehicle", {"seat -900 700 3"}, {-900.0f, 700.0f, 3.0f}, "vehicle"},
        EntityCase{"inNullVehicle", {"seat null"}, {1500.0f, -1000.0f, 20.0f}, "player"},
        EntityCase{"cutsceneInVehicle",
                   {"seat -900 700 3", "cutscene 2000 2000 9"},
                   {-900.0f, 700.0f, 3.0f},
                   "vehicle"},
        EntityCase{
            "outAgain", {"seat -900 700 3", "unseat"}, {1500.0f, -1000.0f, 20.0f}, "player"}),
    [](const auto &p) { return std::string(p.param.name); });

struct TitleCase
{
    const char *name;
    const char *windowTitle; // UTF-8, as the stand-in sets it
    std::u16string_view searched;
    bool found;
};

class WindowTitles : public LinuxMemoryTest, public ::testing::WithParamInterface<TitleCase>
{
};

TEST_P(WindowTitles, OnlyTheExactTitleIsFound)
{
    const TitleCase &c = GetParam();
    StandinProcess game({"--title", c.windowTitle});
    ASSERT_TRUE(game.ready());
    LinuxMemory memory;
    const AttachResult result = memory.attach(c.searched);
    // A match must attach to the very process that made the window.
    EXPECT_EQ(result, c.found ? AttachResult::Attached : AttachResult::NotRunning);
    if (c.found) {
        EXPECT_EQ(memory.pid(), game.pid());
    }
}

// Only a character-for-character equal title matches; one changed letter, case, a doubled space, a
// suffix or a missing last letter all fail. The last row compares the UTF-8 title set by the game
// with a UTF-16 search string whose last character lies outside the basic plane, so it takes a
// surrogate pair.
INSTANTIATE_TEST_SUITE_P(
    Titles, WindowTitles,
    ::testing::Values(
        TitleCase{"exact", "GTA: San Andreas", GameLink::windowTitle, true},
        TitleCase{"oneCharacter", "GTA: San Andreaz", GameLink::windowTitle, false},
        TitleCase{"case", "GTA: san Andreas", GameLink::windowTitle, false},
        TitleCase{"spacing", "GTA:  San Andreas", GameLink::windowTitle, false},
        TitleCase{"extraText", "GTA: San Andreas - Wine", GameLink::windowTitle, false},
        TitleCase{"shorter", "GTA: San Andrea", GameLink::windowTitle, false},
        TitleCase{"nonAscii", "Gr\xc3\xa4nd \xf0\x9f\x9a\x97", u"Gr\u00e4nd \U0001F697", true}),
    [](const auto &p) { return std::string(p.param.name); });

TEST_F(LinuxMemoryTest, GameLinkDoesNotFindAWindowWithAnotherTitle)
{
    StandinProcess game({"--title", "GTA: San Andreaz"});
    ASSERT_TRUE(game.ready());
    // A near-miss title leaves the link NotRunning with an empty list.
    GameLink link(linuxMemory());
    EXPECT_FALSE(link.refresh());
    EXPECT_EQ(link.status(), LinkStatus::NotRunning);
    EXPECT_TRUE(link.items().empty());
}

struct ForeignCase
{
    const char *release;
    LinkStatus status;
};

class ForeignProcess : public LinuxMemoryTest, public ::testing::WithParamInterface<ForeignCase>
{
};

TEST_P(ForeignProcess, IsReadOnlyAtTheSignaturesAndNeverWritten)
{
    const ForeignCase &c = GetParam();
    StandinProcess game({"--release", c.release});
    ASSERT_TRUE(game.ready());
    // The position is kept to show the refused teleport left the player where he was.
    const std::array<float, 3> before = game.player();

    std::vector<RecordingMemory::Access> log;
    // Every access the link makes goes through RecordingMemory into log.
    GameLink link(std::make_unique<RecordingMemory>(log));
    EXPECT_FALSE(link.refresh());
    EXPECT_EQ(link.status(), c.status);
    EXPECT_TRUE(link.items().empty());
    // The teleport is refused, and the status stays the refresh's.
    EXPECT_FALSE(link.teleport(itemAt(ItemKind::Snapshot, 0.1f, 0.1f, 0.0f)));
    EXPECT_EQ(link.status(), c.status);
    EXPECT_EQ(game.player(), before);

    const std::vector<std::uint32_t> signatures = signatureAddresses();
    // Every logged access must be a 4-byte read at a signature address. On a process it does not
    // accept, the link reads nothing else and writes nothing.
    ASSERT_FALSE(log.empty());
    for (const auto &access : log) {
        EXPECT_FALSE(access.write) << std::hex << access.address;
        EXPECT_NE(std::find(signatures.begin(), signatures.end(), access.address), signatures.end())
            << "read at 0x" << std::hex << access.address;
        EXPECT_EQ(access.size, 4u);
    }
}

// The release string names each test, and it is unique in each row. "none" gives UnknownProcess,
// and every named release here gives UnsupportedRelease.
INSTANTIATE_TEST_SUITE_P(
    Releases, ForeignProcess,
    ::testing::Values(ForeignCase{"none", LinkStatus::UnknownProcess},
                      ForeignCase{"101us", LinkStatus::UnsupportedRelease},
                      ForeignCase{"101eu", LinkStatus::UnsupportedRelease},
                      ForeignCase{"steam", LinkStatus::UnsupportedRelease},
                      ForeignCase{"steam2014", LinkStatus::UnsupportedRelease},
                      ForeignCase{"steam2014lv", LinkStatus::UnsupportedRelease},
                      ForeignCase{"launcher", LinkStatus::UnsupportedRelease},
                      ForeignCase{"steam2014r1", LinkStatus::UnsupportedRelease}),
    [](const auto &p) { return std::string(p.param.release); });

// base is a hex string without prefix, or null for none.
struct ModuleCase
{
    const char *name;
    const char *release;
    const char *base; // --module-base, or none
    GameRelease named;
};

class ExecutableAcrossProcesses : public LinuxMemoryTest,
                                  public ::testing::WithParamInterface<ModuleCase>
{
};

// The executable's base read from the stand-in's own /proc/PID/maps, where it mapped a file
// named as the game's, as Wine maps the game's image.
TEST_P(ExecutableAcrossProcesses, NamesTheReleaseWhereverItsImageLies)
{
    const ModuleCase &c = GetParam();
    std::vector<std::string> arguments{"--release", c.release};
    // The module base reaches the game process only when the row gives one.
    if (c.base) {
        arguments.push_back("--module-base");
        arguments.push_back(c.base);
    }
    StandinProcess game(arguments);
    ASSERT_TRUE(game.ready());

    LinuxMemory memory;
    ASSERT_EQ(memory.attach(GameLink::windowTitle), AttachResult::Attached);
    // The provider is closed before the GameLink opens its own.
    const std::optional<std::uint32_t> base = memory.moduleBase();
    memory.close();
    // stoul with base 16 reads "20000000" as 0x20000000. Without a given base, moduleBase must
    // find none.
    if (c.base)
        EXPECT_EQ(base, static_cast<std::uint32_t>(std::stoul(c.base, nullptr, 16)));
    else
        EXPECT_EQ(base, std::nullopt);

    GameLink link(linuxMemory());
    EXPECT_FALSE(link.refresh());
    // The release is named in every row, even where no module base was found, and refresh still
    // fails because none of these releases is supported.
    EXPECT_EQ(link.release(), c.named);
    EXPECT_EQ(link.status(), LinkStatus::UnsupportedRelease);
}

INSTANTIATE_TEST_SUITE_P(
    Bases, ExecutableAcrossProcesses,
    ::testing::Values(ModuleCase{"NativeSteam2014", "steam2014", nullptr, GameRelease::Steam2014},
                      ModuleCase{"MovedSteam2014", "steam2014", "20000000", GameRelease::Steam2014},
                      ModuleCase{"MovedLowViolence", "steam2014lv", "30010000",
                                 GameRelease::Steam2014LowViolence},
                      ModuleCase{"MovedLauncher", "launcher", "20000000",
                                 GameRelease::RockstarLauncher}),
    [](const auto &p) { return std::string(p.param.name); });

// The base is kept for the game's window; a game started again elsewhere is read anew.
TEST_F(LinuxMemoryTest, TheBaseOfTheNextGameIsItsOwn)
{
    // One link meets three games in turn, and each gets two looks. The second look must not name
    // the release from a base kept for an earlier game.
    GameLink link(linuxMemory());
    for (const char *base : {"20000000", "30010000", "20000000"}) {
        StandinProcess game({"--release", "steam2014lv", "--module-base", base});
        ASSERT_TRUE(game.ready());
        for (int look = 0; look < 2; ++look) {
            EXPECT_FALSE(link.refresh());
            EXPECT_EQ(link.release(), GameRelease::Steam2014LowViolence) << base;
        }
    }
}

TEST(ExecutableBase, TakesTheLowestExeMappingFromItsFirstByte)
{
    struct Case
    {
        const char *name;
        const char *maps;
        std::optional<std::uint32_t> base;
    };
    // A mapping counts only at file offset 0 with a path ending in .exe in any letter case; a
    // trailing (deleted) is allowed. A .exe.bak path, a start beyond 32 bits, later sections
    // alone, a native binary and text that does not parse give none.
    const Case cases[] = {
        {"wine",
         "00010000-00020000 rw-p 00000000 00:00 0 \n"
         "00400000-00401000 r--p 00000000 08:01 1234 /home/p/.wine/drive_c/Games/GTA San "
         "Andreas/gta_sa.exe\n"
         "00401000-00857000 r-xp 00001000 08:01 1234 /home/p/.wine/drive_c/Games/GTA San "
         "Andreas/gta_sa.exe\n"
         "7bc00000-7bc01000 r--p 00000000 08:01 99 /usr/lib/wine/i386-windows/ntdll.dll\n",
         0x400000},
        {"moved, capital letters",
         "01230000-01231000 r--p 00000000 08:01 7 /games/GTA_SA.EXE\n"
         "01231000-01500000 r-xp 00001000 08:01 7 /games/GTA_SA.EXE\n",
         0x1230000},
        {"only later sections", "00401000-00857000 r-xp 00001000 08:01 1234 /g/gta_sa.exe\n",
         std::nullopt},
        {"native", "5581c000-5581d000 r--p 00000000 08:01 3 /usr/bin/velmap-standin\n",
         std::nullopt},
        {"image whose file is gone",
         "00400000-00401000 r--p 00000000 08:01 3 /g/gta_sa.exe (deleted)\n", 0x400000},
        {"no executable's name", "00400000-00401000 r--p 00000000 08:01 3 /g/gta_sa.exe.bak\n",
         std::nullopt},
        {"above 4 GiB", "140000000-140001000 r--p 00000000 08:01 3 /g/tool.exe\n", std::nullopt},
        {"garbage", "not a maps line at all\n\n-\n", std::nullopt},
    };
    // executableBase works on maps text alone, so no process is needed here.
    for (const Case &c : cases)
        EXPECT_EQ(LinuxMemory::executableBase(c.maps), c.base) << c.name;
}

class KilledBetweenOperations : public LinuxMemoryTest, public ::testing::WithParamInterface<bool>
{
};

// Unreaped, the process lingers as a zombie and its window may outlive it for a moment.
TEST_P(KilledBetweenOperations, GivesNotRunning)
{
    StandinProcess game;
    ASSERT_TRUE(game.ready());
    GameLink link(linuxMemory());
    ASSERT_TRUE(link.refresh());

    // true reaps the killed process, false leaves it a zombie. Either way the next refresh must
    // give NotRunning, an empty list and a refused teleport.
    game.kill(GetParam());
    EXPECT_FALSE(link.refresh());
    EXPECT_EQ(link.status(), LinkStatus::NotRunning);
    EXPECT_TRUE(link.items().empty());
    EXPECT_FALSE(link.teleport(itemAt(ItemKind::Snapshot, 0.1f, 0.1f, 0.0f)));
    EXPECT_EQ(link.status(), LinkStatus::NotRunning);
}

INSTANTIATE_TEST_SUITE_P(Reaping, KilledBetweenOperations, ::testing::Values(true, false),
                         [](const auto &p) { return std::string(p.param ? "reaped" : "zombie"); });

TEST_F(LinuxMemoryTest, KilledDuringRefreshesNeverBreaksTheList)
{
    StandinProcess game;
    ASSERT_TRUE(game.ready());
    GameLink link(linuxMemory());
    // Atomic because the killer thread reads it while this loop adds to it.
    std::atomic<int> refreshes{0};
    // The killer waits for 20 refreshes, then kills without reaping while the loop is running.
    std::thread killer([&] {
        while (refreshes.load() < 20)
            std::this_thread::yield();
        game.kill(false);
    });

    int afterFailure = 0;
    // Runs until 20 failed refreshes have been seen, or for 5000 looks.
    for (int i = 0; i < 5000 && afterFailure < 20; ++i) {
        const bool ok = link.refresh();
        refreshes.fetch_add(1);
        if (ok) {
            // A successful refresh always yields a whole list: the player first, and no more than
            // 1 + 620 + 150 + 256 = 1027 items.
            ASSERT_FALSE(link.items().empty());
            EXPECT_EQ(link.items().front().kind, ItemKind::CJ);
            EXPECT_LE(link.items().size(), 1u + 620 + 150 + 256);
        } else {
            // A failed refresh empties the list, never leaving part of one.
            EXPECT_TRUE(link.items().empty());
            ++afterFailure;
        }
    }
    killer.join();
    // Exactly 20 means the loop stopped on failures, not at the 5000 cap.
    EXPECT_EQ(afterFailure, 20) << "the killed game was never missed";
    EXPECT_EQ(link.status(), LinkStatus::NotRunning);
}

class UnreadablePage : public LinuxMemoryTest, public ::testing::WithParamInterface<std::uint32_t>
{
};

TEST_P(UnreadablePage, CostsOnlyWhatLiesOnIt)
{
    const std::uint32_t page = GetParam();
    StandinProcess game;
    ASSERT_TRUE(game.ready());
    // The address sent is 0x10 past the page start, in hex without prefix; for page 0x978000 the
    // command is "protect 978010".
    ASSERT_EQ(game.command("protect " +
                           [&] {
                               char text[16];
                               std::snprintf(text, sizeof text, "%x", page + 0x10);
                               return std::string(text);
                           }()),
              "ok");

    GameLink link(linuxMemory());
    ASSERT_TRUE(link.refresh());
    Scenario reference = Scenario::basic();
    reference.player = game.player();
    // The list read across processes must equal the one from an image with the same page
    // unreadable, so only what lies on that page is lost.
    expectSameItems(link.items(), imageItems(reference, page));
}

// Pages of the pickup array (the first one holds the basic pickups, the second only empty
// records), the tag table with both counts' neighbours, the tag entities and the jump table.
INSTANTIATE_TEST_SUITE_P(Pages, UnreadablePage,
                         ::testing::Values(0x978000u, 0x979000u, 0xA9A000u, 0xA01000u, 0xA05000u),
                         [](const auto &p) {
                             char text[16];
                             std::snprintf(text, sizeof text, "page%X", p.param);
                             return std::string(text);
                         });

TEST_F(LinuxMemoryTest, NullPlayerKeepsTheLastPosition)
{
    StandinProcess game;
    ASSERT_TRUE(game.ready());
    ASSERT_EQ(game.command("move 600 -1200 30"), "ok");
    GameLink link(linuxMemory());
    ASSERT_TRUE(link.refresh());
    const gamelink::PathPoint known = link.playerPosition();
    EXPECT_EQ(known.x, 600.0f);

    // The game clears its player pointer while it loads.
    LinuxMemory raw;
    ASSERT_EQ(raw.attach(GameLink::windowTitle), AttachResult::Attached);
    const std::uint32_t null = 0;
    ASSERT_TRUE(raw.write(L::playerPointer, &null, sizeof null));
    raw.close();

    // The ped moves to the origin, where the link can no longer see him.
    ASSERT_EQ(game.command("move 0 0 0"), "ok");
    // The refresh still succeeds. The player stays first at his last known position, and the other
    // items are still listed.
    ASSERT_TRUE(link.refresh());
    EXPECT_EQ(link.items().front().kind, ItemKind::CJ);
    EXPECT_EQ(link.playerPosition(), known);
    EXPECT_GT(link.items().size(), 1u);
    // The teleport is refused with PlayerUnreadable, and the game's player stays at the origin.
    EXPECT_FALSE(link.teleport(itemAt(ItemKind::Snapshot, 0.1f, 0.1f, 0.0f)));
    EXPECT_EQ(link.status(), LinkStatus::PlayerUnreadable);
    EXPECT_EQ(game.player(), (std::array<float, 3>{0.0f, 0.0f, 0.0f}));
}

TEST_F(LinuxMemoryTest, NullPlayerFromTheStartStillListsThePlayerFirst)
{
    // Held in an optional so the game can be ended and started again within the test.
    std::optional<StandinProcess> game(std::in_place, std::vector<std::string>{"--null-player"});
    ASSERT_TRUE(game->ready());
    GameLink link(linuxMemory());
    ASSERT_TRUE(link.refresh());
    EXPECT_EQ(link.items().front().kind, ItemKind::CJ);
    EXPECT_FALSE(link.playerKnown());
    EXPECT_EQ(link.playerPosition(), gamelink::PathPoint{});
    Scenario reference = Scenario::basic();
    reference.playerNull = true;
    // An image with a null player must give the same list as the live game.
    expectSameItems(link.items(), imageItems(reference));

    // The game has loaded: its player pointer is set.
    LinuxMemory raw;
    ASSERT_EQ(raw.attach(GameLink::windowTitle), AttachResult::Attached);
    const std::uint32_t player = Scenario::playerAddress;
    // Setting the pointer to the player's address makes the next refresh read his real position.
    ASSERT_TRUE(raw.write(L::playerPointer, &player, sizeof player));
    raw.close();
    ASSERT_TRUE(link.refresh());
    EXPECT_TRUE(link.playerKnown());
    const std::array<float, 3> world = game->player();
    EXPECT_EQ(link.playerPosition(), (gamelink::PathPoint{world[0], world[1], world[2]}));

    // The game goes away and another one starts, still loading: it starts unread.
    game.reset();
    EXPECT_FALSE(link.refresh());
    EXPECT_FALSE(link.playerKnown());
    game.emplace(std::vector<std::string>{"--null-player"});
    ASSERT_TRUE(game->ready());
    // The new game, still loading, starts unknown; nothing is carried over from the last one.
    ASSERT_TRUE(link.refresh());
    EXPECT_FALSE(link.playerKnown());
    EXPECT_EQ(link.playerPosition(), gamelink::PathPoint{});
}

TEST_F(LinuxMemoryTest, ReadsFailWhereAPageEndsUnreadable)
{
    StandinProcess game;
    ASSERT_TRUE(game.ready());
    // The page at 0x979000 becomes unreadable in the game.
    ASSERT_EQ(game.command("protect 979000"), "ok");
    LinuxMemory memory;
    ASSERT_EQ(memory.attach(GameLink::windowTitle), AttachResult::Attached);
    std::array<std::uint8_t, 64> bytes{};
    // 32 readable bytes and 32 unreadable ones: a partial transfer is a failure.
    EXPECT_FALSE(memory.read(0x979000 - 32, bytes.data(), bytes.size()));
    EXPECT_FALSE(memory.write(0x979000 - 32, bytes.data(), bytes.size()));
    EXPECT_TRUE(memory.read(0x979000 - 32, bytes.data(), 32));
    // 0xFFFFFFF0 plus 64 bytes runs past 2^32, so the read fails.
    EXPECT_FALSE(memory.read(0xFFFFFFF0u, bytes.data(), bytes.size())) << "beyond 4 GiB";
    memory.close();
    // After close, even a readable signature address fails.
    EXPECT_FALSE(memory.read(L::signature10US, bytes.data(), 4)) << "read after close";
}

struct HolesCase
{
    const char *name;
    // Each hole is an index into pages below.
    std::vector<int> holes; // ranges on pages the game may not read
};

class BatchAcrossProcesses : public LinuxMemoryTest, public ::testing::WithParamInterface<HolesCase>
{
};

TEST_P(BatchAcrossProcesses, LosesExactlyTheUnreadableRanges)
{
    StandinProcess game;
    ASSERT_TRUE(game.ready());
    // Four ranges on four pages, each with its own bytes; the last one runs to its page's end.
    const std::uint32_t pages[] = {0xA10000, 0xA11000, 0xA12000, 0xA13000};
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // With pages of at most 0x1000 bytes, each range stays on its own page. Range 3 starts 96
    // bytes before its page's end (for 0x1000: 0xA13FA0); ranges 0 to 2 start at offset 40.
    ASSERT_LE(page, 0x1000u);
    LinuxMemory memory;
    ASSERT_EQ(memory.attach(GameLink::windowTitle), AttachResult::Attached);
    std::array<std::array<std::uint8_t, 96>, 4> expected{};
    std::array<std::uint32_t, 4> addresses{};
    for (std::size_t i = 0; i < 4; ++i) {
        addresses[i] = i == 3 ? pages[i] + static_cast<std::uint32_t>(page) - 96 : pages[i] + 40;
        // Bytes are 0x11 times the range's number plus one (0x11, 0x22, 0x33, 0x44), and all are
        // written before any page is protected.
        expected[i].fill(static_cast<std::uint8_t>(0x11 * (i + 1)));
        ASSERT_TRUE(memory.write(addresses[i], expected[i].data(), expected[i].size()));
    }
    for (int hole : GetParam().holes) {
        char command[32];
        std::snprintf(command, sizeof command, "protect %X", pages[hole]);
        ASSERT_EQ(game.command(command), "ok");
    }

    std::array<std::array<std::uint8_t, 96>, 4> got{};
    std::array<gamelink::ReadRange, 4> ranges;
    for (std::size_t i = 0; i < 4; ++i)
        ranges[i] = {addresses[i], got[i].data(), got[i].size(), false};
    const long callsBefore = memory.memoryCalls();
    memory.readBatch(ranges);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE("range " + std::to_string(i));
        const bool hole = std::find(GetParam().holes.begin(), GetParam().holes.end(),
                                    static_cast<int>(i)) != GetParam().holes.end();
        // Delivered exactly where no hole lies, and the bytes are checked only there.
        EXPECT_EQ(ranges[i].delivered, !hole);
        if (!hole) {
            EXPECT_EQ(got[i], expected[i]);
        }
    }
    // One call, and one more after each range that stopped it short.
    EXPECT_LE(memory.memoryCalls() - callsBefore, static_cast<long>(GetParam().holes.size()) + 1);
    memory.close();
}

INSTANTIATE_TEST_SUITE_P(Holes, BatchAcrossProcesses,
                         ::testing::Values(HolesCase{"None", {}}, HolesCase{"First", {0}},
                                           HolesCase{"Middle", {1}}, HolesCase{"Last", {3}},
                                           HolesCase{"TwoInARow", {1, 2}},
                                           HolesCase{"All", {0, 1, 2, 3}}),
                         [](const auto &p) { return std::string(p.param.name); });

TEST_F(LinuxMemoryTest, BatchRangeOverAPageEdgeOrBeyond4GiBIsLostAlone)
{
    StandinProcess game;
    ASSERT_TRUE(game.ready());
    ASSERT_EQ(game.command("protect A21000"), "ok");
    LinuxMemory memory;
    ASSERT_EQ(memory.attach(GameLink::windowTitle), AttachResult::Attached);
    std::array<std::array<std::uint8_t, 64>, 4> got{};
    // 32 readable bytes and 32 unreadable ones: the kernel may deliver the first half, the
    // range is still lost.
    std::array<gamelink::ReadRange, 4> ranges{{{0xA20000, got[0].data(), 64, false},
                                               {0xA21000 - 32, got[1].data(), 64, false},
                                               {0xFFFFFFF0u, got[2].data(), 64, false},
                                               {L::signature10US, got[3].data(), 4, false}}};
    memory.readBatch(ranges);
    // Ranges 0 and 3 arrive despite the lost ones between them. The signature read must hold
    // signatureValue.
    EXPECT_TRUE(ranges[0].delivered);
    EXPECT_FALSE(ranges[1].delivered);
    EXPECT_FALSE(ranges[2].delivered);
    EXPECT_TRUE(ranges[3].delivered);
    std::uint32_t signature = 0;
    std::memcpy(&signature, got[3].data(), 4);
    EXPECT_EQ(signature, L::signatureValue);
    memory.close();
    // delivered is set true first, so the batch after close must clear it rather than leave it.
    ranges[0].delivered = true;
    memory.readBatch(std::span(ranges).first(1));
    EXPECT_FALSE(ranges[0].delivered) << "read after close";
}

TEST_F(LinuxMemoryTest, RemembersTheWindowAndFindsARestartedGame)
{
    std::optional<StandinProcess> game(std::in_place);
    ASSERT_TRUE(game->ready());
    LinuxMemory memory;
    // Three attaches in a row to the same game, each closed again.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(memory.attach(GameLink::windowTitle), AttachResult::Attached);
        EXPECT_EQ(memory.pid(), game->pid());
        memory.close();
    }
    EXPECT_EQ(memory.windowLookups(), 1) << "the window found first is confirmed, not sought";

    // The game ends and starts again under the same title: a new window and a new owner.
    game.reset();
    // With the game gone, the remembered window no longer attaches.
    EXPECT_EQ(memory.attach(GameLink::windowTitle), AttachResult::NotRunning);
    game.emplace();
    ASSERT_TRUE(game->ready());
    // The restarted game is found under its new owner's pid.
    ASSERT_EQ(memory.attach(GameLink::windowTitle), AttachResult::Attached);
    EXPECT_EQ(memory.pid(), game->pid());
    // A separate link also reads the restarted game.
    GameLink link(std::make_unique<LinuxMemory>());
    EXPECT_TRUE(link.refresh());
}

TEST_F(LinuxMemoryTest, RememberedWindowRecreatedOrRetitledIsSoughtAnew)
{
    TestDisplay display;
    ASSERT_TRUE(display.connected());
    // The window is made by this process, so this process is its owner.
    const auto self = static_cast<int>(getpid());
    std::uint32_t window = display.createWindow("GTA: San Andreas", std::nullopt);
    LinuxMemory memory;
    ASSERT_EQ(memory.attach(GameLink::windowTitle), AttachResult::Attached);
    EXPECT_EQ(memory.pid(), self);
    memory.close();

    // Destroyed and made again with the same title, by the same owner.
    display.destroyWindow(window);
    window = display.createWindow("GTA: San Andreas", std::nullopt);
    ASSERT_EQ(memory.attach(GameLink::windowTitle), AttachResult::Attached);
    EXPECT_EQ(memory.windowLookups(), 2);
    memory.close();

    // Its title changes away: no longer the game, and nothing else bears the title.
    display.setTitle(window, "GTA: San Andreas - paused");
    EXPECT_EQ(memory.attach(GameLink::windowTitle), AttachResult::NotRunning);
    display.setTitle(window, "GTA: San Andreas");
    ASSERT_EQ(memory.attach(GameLink::windowTitle), AttachResult::Attached);
    EXPECT_EQ(memory.windowLookups(), 4);
    memory.close();
}

// A look-up asks about each window once, and again only when it is renamed: with thousands of
// windows on the desktop and the game away, asking about every one each time costs a core.
TEST_F(LinuxMemoryTest, AsksOnlyAboutWindowsItHasNotSeenOrThatWereRenamed)
{
    TestDisplay display;
    ASSERT_TRUE(display.connected());
    std::vector<std::uint32_t> others;
    // Fifty windows under other titles, all made before the first look.
    for (int i = 0; i < 50; ++i)
        others.push_back(display.createWindow("Terminal " + std::to_string(i), std::nullopt));
    LinuxMemory memory;
    EXPECT_EQ(memory.attach(GameLink::windowTitle), AttachResult::NotRunning);
    // The first look asks about each of them at least once.
    const long first = memory.windowsAsked();
    EXPECT_GE(first, 50);
    // Also after the whole list was read again.
    for (int i = 0; i < 4; ++i) {
        // Four more looks, spaced 300 ms apart.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(memory.attach(GameLink::windowTitle), AttachResult::NotRunning);
    }
    // The display is shared with the other tests, whose new windows are asked about too: a few
    // more may come, where asking about every window again would add 50 at each look.
    EXPECT_LT(memory.windowsAsked() - first, 20);

    struct Change
    {
        const char *name;
        // Makes the game's window and returns it.
        std::function<std::uint32_t()> make;
    };
    // Two ways the game's window can appear: a new window, or one seen before being renamed.
    const Change changes[] = {
        {"a new window bears the title",
         [&] { return display.createWindow("GTA: San Andreas", std::nullopt); }},
        {"a window seen before is renamed to it",
         [&] {
             display.setTitle(others[7], "GTA: San Andreas");
             return others[7];
         }},
    };
    for (const Change &change : changes) {
        SCOPED_TRACE(change.name);
        const long asked = memory.windowsAsked();
        const std::uint32_t game = change.make();
        // Found at once, not after the next reading of the whole list.
        ASSERT_EQ(memory.attach(GameLink::windowTitle), AttachResult::Attached);
        EXPECT_EQ(memory.pid(), static_cast<int>(getpid()));
        // At least the game's window is asked about, and fewer than ten windows in all.
        EXPECT_GE(memory.windowsAsked() - asked, 1);
        EXPECT_LT(memory.windowsAsked() - asked, 10);
        memory.close();
        // Each change's window is destroyed, so the next change starts with no game on the
        // display.
        display.destroyWindow(game);
        EXPECT_EQ(memory.attach(GameLink::windowTitle), AttachResult::NotRunning);
    }
}

TEST_F(LinuxMemoryTest, AccessRefusedToAnotherUser)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run a child as another user";
    StandinProcess game;
    ASSERT_TRUE(game.ready());

    // The child drops to another user and tries the game; its exit code reports the outcome.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Groups, then the group id, then the user id are dropped to 65534. The group must be
        // changed while still root, before setuid gives up that right.
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
            _exit(10);
        GameLink link(linuxMemory());
        const bool refreshed = link.refresh();
        // _exit leaves the child without running the parent's exit handlers and test framework
        // teardown.
        _exit(refreshed ? 11 : static_cast<int>(link.status()));
    }
    int status = 0;
    // Waits for this child alone and reads its exit code.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(LinkStatus::AccessDenied))
        << "10: could not drop root, 11: read the game anyway, else the LinkStatus value";
}

TEST_F(LinuxMemoryTest, NoDisplayMeansNotRunning)
{
    StandinProcess game;
    ASSERT_TRUE(game.ready());
    // SetUp has made sure DISPLAY is set, so this copy can restore it.
    const std::string display = std::getenv("DISPLAY");
    // Three bad settings: unset, a display number and a malformed value.
    for (const char *value : {static_cast<const char *>(nullptr), ":4711", "nonsense"}) {
        SCOPED_TRACE(value ? value : "unset");
        if (value)
            setenv("DISPLAY", value, 1);
        else
            unsetenv("DISPLAY");
        LinuxMemory memory;
        EXPECT_EQ(memory.attach(GameLink::windowTitle), AttachResult::NotRunning);
        // With DISPLAY restored, the same provider must connect instead of keeping its earlier
        // failure.
        setenv("DISPLAY", display.c_str(), 1);
        EXPECT_EQ(memory.attach(GameLink::windowTitle), AttachResult::Attached)
            << "connects once a display is there";
    }
}

// Windows this test process makes itself: their owner is this process, whatever they claim.
TEST_F(LinuxMemoryTest, OwnerComesFromTheServerNotFromTheWindowsClaim)
{
    // The game process bears another title, so only this test's window matches.
    StandinProcess game({"--title", "not the game"});
    ASSERT_TRUE(game.ready());
    TestDisplay display;
    ASSERT_TRUE(display.connected());
    // A window whose WM_NAME bears the title and whose pid claim names the game process.
    display.createWindow(std::nullopt, "GTA: San Andreas", static_cast<std::uint32_t>(game.pid()));

    LinuxMemory memory;
    ASSERT_EQ(memory.attach(GameLink::windowTitle), AttachResult::Attached) << "found by WM_NAME";
    // The owner is this test process, as the server reports it, whatever pid the window claims.
    EXPECT_EQ(memory.pid(), getpid());
    // This process has no game at the game's addresses.
    GameLink link(linuxMemory());
    EXPECT_FALSE(link.refresh());
    EXPECT_EQ(link.status(), LinkStatus::UnknownProcess);
}

TEST_F(LinuxMemoryTest, NetWmNameTakesPrecedenceOverWmName)
{
    TestDisplay display;
    ASSERT_TRUE(display.connected());
    // The first argument is _NET_WM_NAME. "Wine desktop" there hides the game's title in WM_NAME.
    display.createWindow("Wine desktop", "GTA: San Andreas");
    LinuxMemory memory;
    EXPECT_EQ(memory.attach(GameLink::windowTitle), AttachResult::NotRunning);
    // Found through _NET_WM_NAME despite a different WM_NAME.
    display.createWindow("GTA: San Andreas", "something else");
    EXPECT_EQ(memory.attach(GameLink::windowTitle), AttachResult::Attached);
}

TEST_F(LinuxMemoryTest, WindowManagersClientListIsSearchedWhenPresent)
{
    TestDisplay display;
    ASSERT_TRUE(display.connected());
    const std::uint32_t game = display.createWindow("GTA: San Andreas", std::nullopt);
    const std::uint32_t other = display.createWindow("Terminal", std::nullopt);
    // A provider of its own for each look-up: one that found the window before only confirms it.
    const auto attach = [] { return LinuxMemory().attach(GameLink::windowTitle); };
    ASSERT_EQ(attach(), AttachResult::Attached) << "root's children";

    // With a client list set, only its windows are searched; the game is not listed, so it is not
    // found.
    display.setClientList({other});
    EXPECT_EQ(attach(), AttachResult::NotRunning);
    display.setClientList({other, game});
    EXPECT_EQ(attach(), AttachResult::Attached);
    display.setClientList({});
    EXPECT_EQ(attach(), AttachResult::NotRunning) << "an empty list is a list";
}

} // namespace
