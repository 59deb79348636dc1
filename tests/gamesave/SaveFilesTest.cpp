/*
 * Tests save files on disk. SaveFinder picks the newest of the game's slot files in a folder and
 * lists the usual Wine and Proton folders. SaveWatcher holds one shown save, and poll() reports
 * whether what it shows changed. SaveReader::readFile turns cut, damaged, foreign and missing
 * files into named problems. Each test writes into its own temporary SaveFolder and sets write
 * times with setAge, because the newest save is chosen by those times.
 */
#include "gamesave/SaveFinder.h"
#include "gamesave/SaveReader.h"
#include "gamesave/SaveWatcher.h"
#include "tests/gamesave/SaveFolder.h"
#include "tests/gamesave/TestSave.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using gamesave::SaveFinder;
using gamesave::SaveReader;
using gamesave::SaveWatcher;

namespace {

using Folder = SaveFolder;

void write(const fs::path &file, const std::vector<std::uint8_t> &bytes)
{
    SaveFolder::write(file, bytes);
}

// A save whose one snapshot lies at x = number, so that each save is told apart.
std::vector<std::uint8_t> saveNumbered(int number)
{
    TestSave s;
    // Pickup coordinates are in eighths of a world unit, so 8 * number reads back as x = number;
    // for example, 11 is stored as 88. Model 1253 with type 3 is read as a snapshot still left.
    s.pickups = {{static_cast<std::int16_t>(8 * number), 0, 0, 1253, 3}};
    return s.bytes();
}

float firstX(const SaveReader::Result &result)
{
    // A failed read, or a save with no items, gives -1. No numbered save can give -1, because
    // every x it holds is at least 1.
    return result.ok() && !result.contents->items.empty() ? result.contents->items[0].x : -1.0f;
}

void setAge(const fs::path &file, std::chrono::seconds age)
{
    // The write time is set to now minus age, so a larger age means an older file: a file aged 300
    // s is older than one aged 100 s.
    fs::last_write_time(file, fs::file_time_type::clock::now() - age);
}

std::set<std::string> listing(const fs::path &folder)
{
    std::set<std::string> names;
    // Each entry is paired with its write time in clock ticks. Any file that is added, removed,
    // rewritten or touched therefore changes the set.
    for (const auto &entry : fs::recursive_directory_iterator(folder))
        names.insert(entry.path().string() + " " +
                     std::to_string(fs::last_write_time(entry).time_since_epoch().count()));
    return names;
}

// Sets an environment variable for the test's duration.
class Environment
{
public:
    Environment(const char *name, const std::string &value) : m_name(name)
    {
        // The old value is kept as an optional so that "unset" and "set to an empty string" are
        // restored differently.
        if (const char *old = std::getenv(name))
            m_old = old;
        setenv(name, value.c_str(), 1);
    }
    ~Environment()
    {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    // Only the pointer is stored, so the name must outlive the object; the string literals passed
    // here do.
    const char *m_name;
    std::optional<std::string> m_old;
};

} // namespace

TEST(SaveFolder, ShowsItsNewestSaveAndNothingElse)
{
    Folder folder;
    const fs::path dir = folder.path();
    write(dir / "GTASAsf1.b", saveNumbered(1));
    write(dir / "GTASAsf5.b", saveNumbered(5));
    write(dir / "GTASAsf3.b", saveNumbered(3));
    write(dir / "GTASAsf9.b", saveNumbered(9));     // no slot of the game's
    write(dir / "GTASAsf2.b.bak", saveNumbered(2)); // a copy of the player's
    write(dir / "gta_sa.set", {1, 2, 3});
    // Slot 5, aged 100 s, is the newest valid slot. Slot 9 and the .bak copy are newer still but
    // must be ignored; picking either of them would show x = 9 or x = 2 instead of 5.
    setAge(dir / "GTASAsf1.b", std::chrono::seconds(300));
    setAge(dir / "GTASAsf5.b", std::chrono::seconds(100));
    setAge(dir / "GTASAsf3.b", std::chrono::seconds(200));
    setAge(dir / "GTASAsf9.b", std::chrono::seconds(1));
    setAge(dir / "GTASAsf2.b.bak", std::chrono::seconds(1));

    EXPECT_EQ(SaveFinder::newestSave(dir), dir / "GTASAsf5.b");
    SaveWatcher watcher(dir);
    EXPECT_EQ(watcher.shown(), dir / "GTASAsf5.b");
    EXPECT_FLOAT_EQ(firstX(watcher.result()), 5.0f);

    // The game saves in slot 1: the folder now shows it.
    write(dir / "GTASAsf1.b", saveNumbered(11));
    // Rewritten and aged 10 s, slot 1 becomes the newest. The first poll reports the switch, and a
    // second poll with nothing changed reports none.
    setAge(dir / "GTASAsf1.b", std::chrono::seconds(10));
    EXPECT_TRUE(watcher.poll());
    EXPECT_EQ(watcher.shown(), dir / "GTASAsf1.b");
    EXPECT_FLOAT_EQ(firstX(watcher.result()), 11.0f);
    EXPECT_FALSE(watcher.poll());

    // A folder without any slot file gives a failed result whose text names the slot range and the
    // folder.
    Folder empty;
    SaveWatcher none(empty.path());
    EXPECT_FALSE(none.result().ok());
    EXPECT_EQ(none.result().text, "no save GTASAsf1.b to GTASAsf8.b in " + empty.path().string());
}

TEST(SaveFile, RewrittenWhileShownIsFollowedAndAHalfWrittenOneWaitedFor)
{
    Folder folder;
    const fs::path file = folder.path() / "GTASAsf3.b";
    write(file, saveNumbered(1));
    setAge(file, std::chrono::seconds(60));
    SaveWatcher watcher(file);
    EXPECT_FLOAT_EQ(firstX(watcher.result()), 1.0f);
    EXPECT_FALSE(watcher.poll());

    // The game has written half of the new save: what was shown stays, and no problem shows.
    std::vector<std::uint8_t> next = saveNumbered(2);
    // The file is left at 65536 bytes, one 64 KiB piece, with a write time of just now. The
    // watcher keeps showing x = 1, and poll() reports no change.
    write(file, std::vector<std::uint8_t>(next.begin(), next.begin() + 65536));
    EXPECT_FALSE(watcher.poll());
    EXPECT_FLOAT_EQ(firstX(watcher.result()), 1.0f);
    write(file, next);
    EXPECT_TRUE(watcher.poll());
    EXPECT_FLOAT_EQ(firstX(watcher.result()), 2.0f);

    // Cut short and left so: once the game would long have finished, the problem shows.
    write(file, std::vector<std::uint8_t>(next.begin(), next.begin() + 150000));
    // Aged 30 s, the truncated file counts as finished, so poll() reports the problem. 202752 is
    // fileBytes (202748 data bytes plus the 4-byte sum), and the save shown before is dropped
    // rather than kept.
    setAge(file, std::chrono::seconds(30));
    EXPECT_TRUE(watcher.poll());
    EXPECT_EQ(watcher.result().text, "GTASAsf3.b is cut short: 150000 of 202752 bytes");
    EXPECT_FALSE(watcher.result().contents);
}

TEST(SaveFile, ThatChangesWhileReadIsNeverHalfUsed)
{
    Folder folder;
    const fs::path file = folder.path() / "GTASAsf3.b";
    const std::vector<std::uint8_t> first = saveNumbered(1);
    const std::vector<std::uint8_t> second = saveNumbered(2);
    write(file, first);
    std::atomic<bool> stop{false};
    // Rewritten in place over and over, in the game's 64 KiB pieces.
    std::thread writer([&] {
        // Each round writes the other save, first and second in turn, until the main thread sets
        // stop.
        for (int round = 0; !stop; ++round) {
            const std::vector<std::uint8_t> &bytes = round % 2 ? second : first;
            // Truncating at the start of every round means a reader may find the file at any
            // length from empty to whole.
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            for (std::size_t at = 0; at < bytes.size(); at += 65536) {
                out.write(
                    reinterpret_cast<const char *>(bytes.data() + at),
                    static_cast<std::streamsize>(std::min<std::size_t>(65536, bytes.size() - at)));
                out.flush();
                // The pause between pieces widens the window in which a read can land mid-write.
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
    });
    int whole = 0;
    // Every whole read must be exactly one of the two saves (x = 1 or x = 2), never a mix of both.
    for (int i = 0; i < 200; ++i) {
        const SaveReader::Result result = SaveReader::readFile(file);
        if (result.ok()) {
            ++whole;
            const float x = firstX(result);
            EXPECT_TRUE(x == 1.0f || x == 2.0f) << x;
        } else {
            // Caught mid-write, or changing throughout: said so, never taken for a save.
            EXPECT_FALSE(result.contents);
        }
    }
    stop = true;
    writer.join();
    // How many reads come out whole depends on timing, so the count is printed and not checked.
    std::printf("whole reads while rewritten: %d of 200\n", whole);
}

TEST(SaveFile, BadFilesLeaveTheFolderAsItWas)
{
    Folder folder;
    const fs::path dir = folder.path();
    std::vector<std::uint8_t> damaged = saveNumbered(1);
    // Flipping one bit at offset 5000 makes the byte sum disagree with the stored sum.
    damaged[5000] ^= 1;
    write(dir / "GTASAsf1.b", damaged);
    // 1000 zero bytes have neither the size nor the tags of a save.
    write(dir / "GTASAsf2.b", std::vector<std::uint8_t>(1000, 0));
    // Slot 1 is the newer of the two, so the watcher shows the damaged file and names its problem.
    setAge(dir / "GTASAsf1.b", std::chrono::seconds(50));
    setAge(dir / "GTASAsf2.b", std::chrono::seconds(60));
    const auto before = listing(dir);
    SaveWatcher watcher(dir);
    EXPECT_EQ(watcher.result().text, "GTASAsf1.b is damaged: its checksum does not match");
    EXPECT_EQ(SaveReader::readFile(dir / "GTASAsf2.b").text,
              "GTASAsf2.b is not a save of GTA: San Andreas");
    // Slot 7 was never written, so reading it fails as Unreadable.
    EXPECT_EQ(SaveReader::readFile(dir / "GTASAsf7.b").problem, SaveReader::Problem::Unreadable);
    // The listing compares names and write times: reading bad files must neither write nor touch
    // anything.
    EXPECT_EQ(listing(dir), before);
}

TEST(SaveFolders, WinePrefixAndEveryProtonLibrary)
{
    Folder home;
    const fs::path h = home.path();
    const Environment homeVariable("HOME", h.string());
    // With WINEPREFIX unset, the default prefix under $HOME/.wine is expected.
    unsetenv("WINEPREFIX");
    const fs::path wine = h / ".wine/drive_c/users/player/Documents/GTA San Andreas User Files";
    const fs::path library = h / "games/SteamLibrary";
    // Both Proton folders use the same compatdata number. One sits in the extra library, the other
    // in the Steam root.
    const fs::path proton = library / "steamapps/compatdata/12120/pfx/drive_c/users/steamuser/"
                                      "Documents/GTA San Andreas User Files";
    const fs::path native = h / ".local/share/Steam/steamapps/compatdata/12120/pfx/drive_c/users/"
                                "steamuser/Documents/GTA San Andreas User Files";
    fs::create_directories(wine);
    fs::create_directories(proton);
    fs::create_directories(native);
    // This libraryfolders.vdf is in the newer format, where each numbered entry has a "path" key.
    // Entry 0 is the Steam root and entry 1 the extra library.
    write(h / ".local/share/Steam/steamapps/libraryfolders.vdf", [&] {
        const std::string vdf = "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" +
                                (h / ".local/share/Steam").string() +
                                "\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"228980\"\t\t\"1\"\n\t\t}\n\t}\n"
                                "\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" +
                                library.string() + "\"\n\t}\n}\n";
        return std::vector<std::uint8_t>(vdf.begin(), vdf.end());
    }());
    const std::vector<fs::path> folders = SaveFinder::usualFolders();
    // The set must match all three folders, and equal sizes mean no folder was listed twice,
    // although the Steam root appears both as the default and as library 0.
    const std::set<fs::path> found(folders.begin(), folders.end());
    EXPECT_EQ(found, (std::set<fs::path>{wine, proton, native}));
    EXPECT_EQ(folders.size(), found.size());

    write(wine / "GTASAsf1.b", saveNumbered(1));
    write(proton / "GTASAsf4.b", saveNumbered(4));
    setAge(wine / "GTASAsf1.b", std::chrono::seconds(100));
    // The Wine save is aged 100 s and the Proton save was just written, so the newest across all
    // folders is in the Proton library.
    EXPECT_EQ(SaveFinder::newestInUsualFolders(), proton / "GTASAsf4.b");

    // Another prefix named by the variable.
    const Environment prefix("WINEPREFIX", (h / "other").string());
    fs::create_directories(h / "other/drive_c/users/me/My Documents/GTA San Andreas User Files");
    const std::vector<fs::path> withPrefix = SaveFinder::usualFolders();
    EXPECT_NE(std::find(withPrefix.begin(), withPrefix.end(),
                        h / "other/drive_c/users/me/My Documents/GTA San Andreas User Files"),
              withPrefix.end());
    EXPECT_EQ(std::find(withPrefix.begin(), withPrefix.end(), wine), withPrefix.end());
}

TEST(SaveFolders, SteamLibrariesOfBothFormats)
{
    // This is the older format: numbered keys map straight to paths, and other keys such as
    // TimeNextStatsReport are skipped. The doubled backslash in the file comes out as a single
    // one.
    EXPECT_EQ(
        SaveFinder::steamLibraries("\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\t"
                                   "\"1690000000\"\n\t\"ContentStatsID\"\t\t\"-77\"\n\t\"1\"\t\t"
                                   "\"/mnt/games/Steam\"\n\t\"2\"\t\t\"D:\\\\Steam\"\n}\n"),
        (std::vector<fs::path>{"/mnt/games/Steam", "D:\\Steam"}));
    // Empty text, a key with no value, and an unterminated quote all give no libraries rather than
    // an error.
    EXPECT_TRUE(SaveFinder::steamLibraries("").empty());
    EXPECT_TRUE(SaveFinder::steamLibraries("\"path\"").empty());
    EXPECT_TRUE(SaveFinder::steamLibraries("{{{ \"unterminated").empty());
}
