/*
 * Checks the exact wording StatusText builds for the status line and dialogs: the not-running
 * line, route titles, item positions, link and teleport problems, key toggles, the Ctrl+0 counts,
 * and situation lines with their teleport refusals. Each test passes plain values (a MapItem, a
 * LinkStatus and GameRelease, a GameSituation, count arrays or a hunt::Route) to one static
 * function. It then compares the whole string, so any change of text or rounding shows up here.
 * Kinds are passed as integers, and the expected titles show 0 as CJ, 1 as a tag, 2 as a snapshot,
 * 3 as a horseshoe, 4 as an oyster and 5 as a jump.
 */
#include "desktop/StatusText.h"

#include <QTest>
#include <cmath>

using desktop::StatusText;
using gamelink::GameRelease;
using gamelink::GameSituation;
using gamelink::LinkStatus;
using gamelink::MapItem;

// Lets the game-link enums and the situation be used as QTest data columns.
Q_DECLARE_METATYPE(LinkStatus)
Q_DECLARE_METATYPE(GameRelease)
Q_DECLARE_METATYPE(GameSituation)

using KindCounts = std::array<qsizetype, gamelink::itemKindCount>;
// One count per item kind, indexed by kind number, registered so rows can carry it.
Q_DECLARE_METATYPE(KindCounts)

namespace {

// Builds a MapItem from an integer kind cast to ItemKind, an item number and a position in world
// units.
MapItem item(int kind, int number, float x, float y, float z)
{
    MapItem i;
    i.kind = static_cast<gamelink::ItemKind>(kind);
    i.number = number;
    i.x = x;
    i.y = y;
    i.z = z;
    return i;
}

} // namespace

class StatusTextTest : public QObject
{
    Q_OBJECT

private slots:
    void notRunning()
    {
        // Without a prefix the text stands alone; with teleportPrefix the teleport failure wording
        // goes in front of it.
        QCOMPARE(StatusText::notRunning(), QString("GTA:SA NOT running?!"));
        QCOMPARE(StatusText::notRunning(StatusText::teleportPrefix),
                 QString("Couldn't teleport, GTA:SA NOT running?!"));
    }

    // The route's title: km above 1000 m with one decimal, whole metres below, both truncated.
    void route_data()
    {
        QTest::addColumn<float>("stopX"); // world units, from CJ at the origin
        QTest::addColumn<float>("farX");
        QTest::addColumn<QString>("title");
        // CJ is at 0, tag #12 at 240.9 and tag #13 at 999.9. The route runs 240.9 + 759.0 = 999.9
        // units, shown as 999 m, and the next stop's 240.9 becomes 240 both in its position and
        // its distance.
        QTest::newRow("metres, truncated")
            << 240.9f << 999.9f << "route: 2 to find, 999 m; next tag #12 at (240/0/0), 240 m away";
        // The route totals 999 + 1 = 1000 m, which reaches the km form and prints as 1.0 km.
        QTest::newRow("one km")
            << 999.0f << 1000.0f
            << "route: 2 to find, 1.0 km; next tag #12 at (999/0/0), 999 m away";
        // 23499 m truncates to 23.4 km rather than rounding to 23.5, and the next stop at 1500 m
        // reads 1.5 km.
        QTest::newRow("km, truncated")
            << 1500.0f << 23499.0f
            << "route: 2 to find, 23.4 km; next tag #12 at (1500/0/0), 1.5 km away";
        // -1 leaves out both tags, so only CJ remains and the title says nothing is left.
        QTest::newRow("nothing left") << -1.0f << -1.0f << "nothing left to find.";
    }
    void route()
    {
        QFETCH(float, stopX);
        QFETCH(float, farX);
        // The player, kind 0, stands at the origin in every row.
        std::vector<MapItem> items{item(0, 0, 0.0f, 0.0f, 0.0f)};
        if (stopX >= 0) {
            items.push_back(item(1, 12, stopX, 0.0f, 0.0f));
            items.push_back(item(1, 13, farX, 0.0f, 0.0f));
        }
        hunt::Route::Options options;
        options.background = false;
        hunt::Route route(options);
        // All kinds are allowed, so both tags count toward the route.
        route.update(items, gamelink::KindSet::all());
        QTEST(StatusText::route(route), "title");
    }

    void itemInfo_data()
    {
        QTest::addColumn<MapItem>("item");
        QTest::addColumn<QString>("title");
        // Coordinates are truncated toward zero: 1500.4 becomes 1500, -600.6 becomes -600, and
        // 12.9 becomes 12.
        QTest::newRow("tag example")
            << item(1, 7, 1500.4f, -600.6f, 12.9f) << "tag #7 at (1500/-600/12)";
        // -0.6 and 0.6 both become 0.
        QTest::newRow("toward zero")
            << item(2, 0, -0.6f, 0.6f, -3000.0f) << "snapshot #0 at (0/0/-3000)";
        QTest::newRow("player") << item(0, 0, -3000.0f, 3000.0f, 0.0f) << "CJ #0 at (-3000/3000/0)";
        // 59.99 truncates to 59 and -2999.4 to -2999.
        QTest::newRow("jump") << item(5, 69, 740.7f, -2999.4f, 59.99f)
                              << "jump #69 at (740/-2999/59)";
        // Garbage from the game must not overflow the conversion.
        QTest::newRow("NaN and huge") << item(3, 1, std::nanf(""), 1e30f, -1e30f)
                                      << "horseshoe #1 at (0/2147483647/-2147483648)";
    }
    void itemInfo()
    {
        QFETCH(MapItem, item);
        QTEST(StatusText::itemInfo(item), "title");
    }

    void problems_data()
    {
        QTest::addColumn<LinkStatus>("status");
        QTest::addColumn<GameRelease>("release");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("teleport");
        QTest::newRow("not running")
            << LinkStatus::NotRunning << GameRelease::Unknown << "GTA:SA NOT running?!"
            << "Couldn't teleport, GTA:SA NOT running?!";
        QTest::newRow("access refused")
            << LinkStatus::AccessDenied << GameRelease::Unknown
            << "GTA:SA found, but reading its memory was refused: see docs/permissions.md"
            << "Couldn't teleport, access to GTA:SA was refused: see docs/permissions.md";
        // An unsupported release such as 1.01 EU is named together with the releases to use
        // instead.
        QTest::newRow("unsupported release")
            << LinkStatus::UnsupportedRelease << GameRelease::V101EU
            << "GTA:SA 1.01 EU is not supported: use release 1.0 US or 1.0 EU / downgraded"
            << "Couldn't teleport, GTA:SA 1.01 EU is not supported";
        // Steam 2014 and the Rockstar Launcher get the "not read live" wording, which also points
        // to opening a save with --save.
        QTest::newRow("not read live")
            << LinkStatus::UnsupportedRelease << GameRelease::Steam2014
            << "GTA:SA Steam 2014 is not read live: use 1.0 US or a downgraded copy, or open a "
               "save with --save"
            << "Couldn't teleport, GTA:SA Steam 2014 is not read live";
        QTest::newRow("launcher named")
            << LinkStatus::UnsupportedRelease << GameRelease::RockstarLauncher
            << "GTA:SA Rockstar Launcher is not read live: use 1.0 US or a downgraded copy, or "
               "open a save with --save"
            << "Couldn't teleport, GTA:SA Rockstar Launcher is not read live";
        QTest::newRow("unknown process")
            << LinkStatus::UnknownProcess << GameRelease::Unknown
            << "The window \"GTA: San Andreas\" is no known GTA:SA release: close it and start "
               "the game"
            << "Couldn't teleport, the window \"GTA: San Andreas\" is no known GTA:SA release";
        // When the player can't be read or the write is refused, the status line still shows the
        // not-running text; only the teleport message names the actual cause.
        QTest::newRow("player unreadable")
            << LinkStatus::PlayerUnreadable << GameRelease::V10US << "GTA:SA NOT running?!"
            << "Couldn't teleport, the player could not be read: wait until the game has loaded";
        QTest::newRow("write refused")
            << LinkStatus::WriteFailed << GameRelease::V10US << "GTA:SA NOT running?!"
            << "Couldn't teleport, GTA:SA refused the new position: see docs/permissions.md";
    }
    void problems()
    {
        QFETCH(LinkStatus, status);
        QFETCH(GameRelease, release);
        // Both texts come from the same status and release, so each row checks the status line and
        // the teleport failure together.
        QTEST(StatusText::linkProblem(status, release), "shown");
        QTEST(StatusText::teleportFailed(status, release), "teleport");
    }

    void commands()
    {
        // Kind 2 is named in the plural, and kind 0 becomes "CJs" in highlight messages.
        QCOMPARE(StatusText::kindToggled(2, false), QString("snapshots invisible"));
        QCOMPARE(StatusText::kindToggled(2, true), QString("snapshots visible"));
        QCOMPARE(StatusText::kindHighlighted(1, 12), QString("tags highlighted. (12 left)"));
        QCOMPARE(StatusText::kindHighlighted(0, 1), QString("CJs highlighted. (1 left)"));
        // The trail texts end with a full stop, and the kind toggles do not.
        QCOMPARE(StatusText::trailToggled(false), QString("path invisible."));
        QCOMPARE(StatusText::trailToggled(true), QString("path visible."));
        QCOMPARE(StatusText::trailCleared(), QString("path cleared."));
    }

    // Ctrl+0: the list's counts, with what the game says beside them where it has a say.
    void leftCounts_data()
    {
        QTest::addColumn<KindCounts>("locked");
        QTest::addColumn<GameSituation>("situation");
        QTest::addColumn<int>("unplacedTags");
        QTest::addColumn<QString>("title");
        // A zero locked count adds nothing to a kind's entry.
        const KindCounts none{};
        // A default GameSituation adds neither the game's own counts nor any progress.
        QTest::newRow("nothing read: today's text")
            << none << GameSituation{} << 0
            << "left: tags 2, snapshots 50, horseshoes 3, oysters 0, jumps 70";
        // Each Count pair reads as found of total. Snapshots at 0 of 50 leave 50, horseshoes at 47
        // of 50 leave 3, and oysters at 50 of 50 leave 0, all matching the list, so no kind names
        // the game's count. Progress 12.34 prints with one decimal.
        GameSituation agreeing;
        agreeing.counts[2] = GameSituation::Count{0, 50};
        agreeing.counts[3] = GameSituation::Count{47, 50};
        agreeing.counts[4] = GameSituation::Count{50, 50};
        agreeing.progress = 12.34;
        QTest::newRow("the game agrees; progress with one decimal")
            << none << agreeing << 0
            << "left: tags 2, snapshots 50, horseshoes 3, oysters 0, jumps 70; progress 12.3 %";
        GameSituation disagreeing;
        disagreeing.counts[2] = GameSituation::Count{3, 50}; // 47 left, 50 listed
        disagreeing.counts[5] = GameSituation::Count{0, 69};
        disagreeing.progress = 100.0;
        // Snapshots name 20 locked and then the game's 3 of 50, since 47 left differs from the 50
        // listed. Jumps name the game's 0 of 69 because 69 left does not match the 70 listed.
        // Progress 100 keeps its decimal.
        QTest::newRow("the game counts otherwise")
            << KindCounts{0, 0, 20, 0, 0, 0} << disagreeing << 0
            << "left: tags 2, snapshots 50 (20 locked) (the game counts 3 of "
               "50), horseshoes 3, oysters 0, jumps 70 (the game counts 0 of 69); progress "
               "100.0 %";
        // Locked counts show for each kind, even one whose whole count is locked, and without game
        // data no progress is added.
        QTest::newRow("locked in several kinds, progress unknown")
            << KindCounts{0, 1, 0, 3, 0, 70} << GameSituation{} << 0
            << "left: tags 2 (1 locked), snapshots 50, horseshoes 3 (3 locked), oysters 0, "
               "jumps 70 (70 locked)";
        // The save knows 35 tags it cannot place, so 2 listed + 35 = 37 left. The game's 63 of 100
        // also leaves 37, so no disagreement is named.
        GameSituation fromSave;
        fromSave.counts[1] = GameSituation::Count{63, 100};
        fromSave.progress = 65.0;
        QTest::newRow("a save's tags, counted but not placed")
            << none << fromSave << 35
            << "left: tags 37 (not placed in a save), snapshots 50, horseshoes 3, oysters 0, jumps "
               "70; progress 65.0 %";
        // A progress that is not a number is left out rather than printed.
        GameSituation garbled;
        garbled.progress = std::nan("");
        QTest::newRow("progress not a number: left out")
            << none << garbled << 0
            << "left: tags 2, snapshots 50, horseshoes 3, oysters 0, jumps 70";
    }
    void leftCounts()
    {
        QFETCH(KindCounts, locked);
        QFETCH(GameSituation, situation);
        QFETCH(int, unplacedTags);
        // Index 0 is CJ, which the title never lists. The listed counts are tags 2, snapshots 50,
        // horseshoes 3, oysters 0 and jumps 70.
        const KindCounts counts{1, 2, 50, 3, 0, 70};
        // Only tags, at index 1, carry unplaced items here.
        std::array<std::int32_t, gamelink::itemKindCount> unplaced{};
        unplaced[1] = unplacedTags;
        QTEST(StatusText::leftCounts(counts, locked, situation, unplaced), "title");
    }

    // Why CJ is drawn where he is, and why no teleport is offered: indoors first, then a pause
    // or the menu, then a cutscene.
    void situation_data()
    {
        QTest::addColumn<GameSituation>("situation");
        QTest::addColumn<QString>("title");   // "-" for none
        QTest::addColumn<QString>("refused"); // "-" for a teleport offered
        const QString inside = "CJ is inside: shown where he went in.";
        const QString item = "tag #5 at (1500/-600/12); ";
        // Builds a situation that reads as outside and playing, then lets each row change one
        // field. The nothing-read row uses a default GameSituation{} instead.
        auto with = [](auto change) {
            GameSituation s;
            s.area = 0;
            s.paused = false;
            s.menu = false;
            s.cutscene = false;
            change(s);
            return s;
        };
        // Neither a default situation nor an outside, playing one gives a title or refuses a
        // teleport.
        QTest::newRow("nothing read") << GameSituation{} << "-"
                                      << "-";
        QTest::newRow("outside, playing") << with([](GameSituation &) {}) << "-"
                                          << "-";
        // Any area other than 0, including -1, counts as inside.
        QTest::newRow("area 3") << with([](GameSituation &s) { s.area = 3; }) << inside
                                << item + "no teleport while CJ is inside";
        QTest::newRow("area -1") << with([](GameSituation &s) { s.area = -1; }) << inside
                                 << item + "no teleport while CJ is inside";
        QTest::newRow("paused") << with([](GameSituation &s) { s.paused = true; }) << "game paused."
                                << item + "no teleport while the game is paused";
        // The menu is shown as a pause, with the same refusal.
        QTest::newRow("menu") << with([](GameSituation &s) { s.menu = true; }) << "game paused."
                              << item + "no teleport while the game is paused";
        // A cutscene alone has no status title but still refuses the teleport.
        QTest::newRow("cutscene") << with([](GameSituation &s) { s.cutscene = true; }) << "-"
                                  << item + "no teleport while a cutscene runs";
        // Inside wins over both the pause and the cutscene.
        QTest::newRow("paused inside a cutscene's interior") << with([](GameSituation &s) {
            s.area = 1;
            s.paused = true;
            s.cutscene = true;
        }) << inside << item + "no teleport while CJ is inside";
        // A pause wins over a cutscene.
        QTest::newRow("cutscene while paused") << with([](GameSituation &s) {
            s.paused = true;
            s.cutscene = true;
        }) << "game paused." << item + "no teleport while the game is paused";
    }
    void situation()
    {
        QFETCH(GameSituation, situation);
        // An empty result becomes "-" so that rows without a title can be compared as text.
        QTEST(StatusText::situation(situation).value_or("-"), "title");
        const auto refusal = StatusText::teleportRefusal(situation);
        // The refusal is prefixed by the item's own title, here tag #5 at (1500/-600/12).
        QTEST(refusal ? StatusText::teleportRefused(item(1, 5, 1500.0f, -600.0f, 12.0f), *refusal)
                      : QString("-"),
              "refused");
    }

    void teleportQuestion()
    {
        // The tag question carries the full warnings, including the one about walls that matters
        // for tags.
        QCOMPARE(StatusText::teleportQuestion(item(1, 5, 0, 0, 0)),
                 QString("Teleport CJ to tag #5 ?\n\nAttention:\n* Take care NOT to be inside "
                         "savehouses, restaurants, etc.\n* Be careful with the WALLS when "
                         "teleporting to TAGS!\n"));
        // For an oyster only the opening of the question is checked.
        QVERIFY(StatusText::teleportQuestion(item(4, 12, 0, 0, 0))
                    .startsWith("Teleport CJ to oyster #12 ?\n\nAttention:"));
    }
};

// No application object is created, since these checks only build strings.
QTEST_APPLESS_MAIN(StatusTextTest)
#include "StatusTextTest.moc"
