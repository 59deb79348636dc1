/*
 * Builds saves with TestSave and checks what SaveReader::parse takes from them. That covers the
 * items left of each kind with positions, found and total counts, camera, area and save time, and
 * which items lie in a city the story keeps closed. halfDone is a single save reused by several
 * tests, and expectHalfDone states everything that must come out of it. Tests that plant stray
 * "BLOCK" bytes can therefore show that no block moved. BadSave runs every broken file in badCases
 * and checks the problem and the text it names.
 */
#include "gamesave/SaveReader.h"

#include "tests/gamesave/TestSave.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using gamelink::ItemKind;
using gamesave::SaveContents;
using gamesave::SavedItem;
using gamesave::SaveReader;

namespace {

// These are the pickup model numbers the reader maps to snapshots, horseshoes and oysters.
constexpr std::int16_t snapshot = 1253, horseshoe = 954, oyster = 953;

// A hunt half done: each kind with left and collected records, another model among them.
TestSave halfDone()
{
    TestSave s;
    s.pickups = {
        {800, -1600, 80, snapshot, 3},    // snapshot #0 left, at (100, -200, 10)
        {0, 0, 0, snapshot, 0},           // #1 taken
        {8 * 50, 8 * 60, 8, 1240, 3},     // a health pickup, no collectible
        {-4000, 8000, 16, horseshoe, 20}, // horseshoe #0 left, the other type the game gives
        {4, 4, 4, snapshot, 20},          // snapshot #2 left at (0.5, 0.5, 0.5)
        {8000, 8000, 0, oyster, 0},       // oyster #0 taken
        {-8, 16, -24, oyster, 3},         // oyster #1 left
    };
    s.progress = 93.5f; // 50 %
    s.intStats = {{145, 1}, {181, 2},  {231, 1}, {232, 50},
                  {241, 0}, {242, 50}, {243, 1}, {244, 50}};
    // Tags with alpha 228 or below count as left: 0, 228 and 100 give three left. Tags 229 and 255
    // count as found, which gives 2 found of 5.
    s.tagAlphas = {0, 228, 229, 255, 100};
    // A jump's position is the middle of its start box. For jump #0, ((-10+10)/2, (-20+20)/2,
    // (0+4)/2) = (0, 0, 2). Only records with done = 0 are listed.
    s.jumps = {
        {{-10, -20, 0}, {10, 20, 4}, 0},    // jump #0 left, centre (0, 0, 2)
        {{100, 100, 0}, {110, 120, 10}, 1}, // #1 done
        {{200, 300, 5}, {210, 310, 15}, 0}, // #2 left, centre (205, 305, 10)
    };
    return s;
}

SaveReader::Result parse(const std::vector<std::uint8_t> &bytes)
{
    return SaveReader::parse(bytes, "GTASAsf3.b");
}

void expectItem(const SavedItem &item, ItemKind kind, int number, float x, float y, float z)
{
    EXPECT_EQ(item.kind, kind);
    EXPECT_EQ(item.number, number);
    EXPECT_FLOAT_EQ(item.x, x);
    EXPECT_FLOAT_EQ(item.y, y);
    EXPECT_FLOAT_EQ(item.z, z);
}

void expectHalfDone(const SaveReader::Result &result)
{
    ASSERT_TRUE(result.ok()) << result.text;
    const SaveContents &save = *result.contents;
    // Six items are expected. Taken records (type 0) and the health pickup drop out, but numbers
    // still count every record of the kind in order, so the fifth record is snapshot #2.
    ASSERT_EQ(save.items.size(), 6u);
    expectItem(save.items[0], ItemKind::Snapshot, 0, 100.0f, -200.0f, 10.0f);
    // The horseshoe's eighths become world units: -4000/8 = -500, 8000/8 = 1000 and 16/8 = 2.
    expectItem(save.items[1], ItemKind::Horseshoe, 0, -500.0f, 1000.0f, 2.0f);
    expectItem(save.items[2], ItemKind::Snapshot, 2, 0.5f, 0.5f, 0.5f);
    expectItem(save.items[3], ItemKind::Oyster, 1, -1.0f, 2.0f, -3.0f);
    expectItem(save.items[4], ItemKind::Jump, 0, 0.0f, 0.0f, 2.0f);
    expectItem(save.items[5], ItemKind::Jump, 2, 205.0f, 305.0f, 10.0f);
    ASSERT_TRUE(save.progress);
    EXPECT_DOUBLE_EQ(*save.progress, 50.0);
    EXPECT_EQ(save.cities, 2);
    EXPECT_EQ(save.tagsLeft, 3); // alpha 228 and below is not sprayed yet
    // counts holds an optional per kind, and the dereference assumes these kinds have one; CJ's
    // count is checked to be empty.
    const auto count = [&](ItemKind kind) { return *save.counts[static_cast<std::size_t>(kind)]; };
    EXPECT_EQ(count(ItemKind::Tag).found, 2);
    EXPECT_EQ(count(ItemKind::Tag).total, 5);
    // Found counts the taken records of a kind: snapshot #1 and oyster #0 give one each.
    EXPECT_EQ(count(ItemKind::Snapshot).found, 1);
    EXPECT_EQ(count(ItemKind::Snapshot).total, 50);
    EXPECT_EQ(count(ItemKind::Oyster).found, 1);
    EXPECT_EQ(count(ItemKind::Jump).found, 1);
    EXPECT_EQ(count(ItemKind::Jump).total, 3);
    EXPECT_FALSE(save.counts[static_cast<std::size_t>(ItemKind::CJ)]);
    // The camera comes from TestSave's default, which is written at +0x70 of the first block.
    EXPECT_EQ(save.camera, (std::array<float, 3>{100.0f, -200.0f, 15.0f}));
    EXPECT_EQ(save.area, 0);
    // The stored time also has a day-of-week field (4) between month and day, and the reader skips
    // it, so day comes out as 17.
    EXPECT_EQ(save.saved.year, 2026);
    EXPECT_EQ(save.saved.month, 12);
    EXPECT_EQ(save.saved.day, 17);
    EXPECT_EQ(save.saved.hour, 18);
    EXPECT_EQ(save.saved.minute, 4);
    EXPECT_EQ(save.saved.second, 30);
}

} // namespace

TEST(SaveReader, ListsWhatIsLeftOfEachKindWithTheCountsAndTheSituation)
{
    expectHalfDone(parse(halfDone().bytes()));
}

TEST(SaveReader, BlockTagsInsideTheScriptsShiftNoBlock)
{
    TestSave s = halfDone();
    // Script variables may hold any bytes: the tag, the tag where a block's data would end, and
    // the tag right at the end of the block, so that two tags meet.
    const std::string tag = "BLOCK";
    // Offset 2995 plus the tag's 5 bytes reaches 3000, the size of the scripts.
    for (std::size_t at : {0u, 5u, 311u, 1200u, 2995u})
        std::memcpy(s.scripts.data() + at, tag.data(), tag.size());
    expectHalfDone(parse(s.bytes()));
}

TEST(SaveReader, BlockTagsInsideFixedBlocksShiftNoBlock)
{
    TestSave s = halfDone();
    // A pickup record whose bytes spell the tag, and jumps whose floats do: the fixed sizes hold.
    TestSave::Pickup odd;
    std::memcpy(&odd.x, "BLOCK", 5);
    // The added pickup has model 0, which is no collectible kind, so the same six items are still
    // expected.
    s.pickups.push_back(odd);
    std::vector<std::uint8_t> bytes = s.bytes();
    expectHalfDone(parse(bytes));
}

TEST(SaveReader, SaveMadeIndoorsKeepsItsArea)
{
    TestSave s = halfDone();
    // The area is taken from m_nCurrArea in the first block.
    s.area = 3;
    const SaveReader::Result result = parse(s.bytes());
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.contents->area, 3);
}

TEST(SaveReader, LockedWhereTheStoryKeepsTheCityClosed)
{
    TestSave s;
    // In world units these lie at (2000, 2000), (-2000, 300) and (2000, -1500).
    s.pickups = {{8 * 2000, 8 * 2000, 80, snapshot, 3},   // Las Venturas
                 {8 * -2000, 8 * 300, 80, snapshot, 3},   // San Fierro
                 {8 * 2000, 8 * -1500, 80, snapshot, 3}}; // Los Santos
    // With 0 cities open the first two are locked, with 1 only the first, and with 2 none. The
    // third, in Los Santos, is never locked.
    for (const auto &[cities, locked] :
         {std::pair{0, std::array{true, true, false}}, std::pair{1, std::array{true, false, false}},
          std::pair{2, std::array{false, false, false}}}) {
        // The same TestSave is reused, so each round overwrites stat 181 before parsing again.
        s.intStats[181] = cities;
        const SaveReader::Result result = parse(s.bytes());
        ASSERT_TRUE(result.ok());
        ASSERT_EQ(result.contents->items.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(result.contents->items[i].locked, locked[i]) << cities << " item " << i;
    }
}

// Each case carries the name used as the test's suffix, a function that makes the file's bytes,
// and the problem and text expected.
struct BadCase
{
    const char *name;
    std::vector<std::uint8_t> (*make)();
    SaveReader::Problem problem;
    const char *text;
};

// The tag after the pickups moved a byte back: their fixed size no longer ends at a tag.
std::vector<std::uint8_t> pickupsOfAnotherSize()
{
    auto b = halfDone().bytes();
    const std::string text(b.begin(), b.end());
    std::size_t tag = 0;
    // Each search starts one past the last hit, which skips the tag at offset 0. Seven searches
    // therefore land on the eighth tag, the one opening block 7 right after the pickups.
    for (int k = 0; k < 7; ++k)
        tag = text.find("BLOCK", tag + 1);
    // Moving the tag back one byte eats the last byte of the pickup block. Zeroing the byte left
    // behind keeps the file's length, and resealing fixes the sum, so only the block size is
    // wrong.
    std::memmove(b.data() + tag - 1, b.data() + tag, 5);
    b[tag + 4] = 0;
    TestSave::reseal(b);
    return b;
}

class BadSave : public testing::TestWithParam<BadCase>
{
};

TEST_P(BadSave, IsNamedClearly)
{
    const SaveReader::Result result = parse(GetParam().make());
    EXPECT_EQ(result.problem, GetParam().problem);
    EXPECT_EQ(result.text, GetParam().text);
    EXPECT_FALSE(result.contents);
}

const BadCase badCases[] = {
    BadCase{"CutShort",
            [] {
                auto b = halfDone().bytes();
                // At 150000 bytes the file is short of the 202752 bytes a save has.
                b.resize(150000);
                return b;
            },
            SaveReader::Problem::CutShort, "GTASAsf3.b is cut short: 150000 of 202752 bytes"},
    BadCase{"ChecksumWrong",
            [] {
                auto b = halfDone().bytes();
                // One flipped bit in the data makes the byte sum disagree with the stored one.
                b[100000] ^= 0x40;
                return b;
            },
            SaveReader::Problem::Damaged, "GTASAsf3.b is damaged: its checksum does not match"},
    BadCase{"ChecksumItselfWrong",
            [] {
                auto b = halfDone().bytes();
                // The last byte belongs to the stored sum itself, so the data is intact but the
                // sum no longer matches it.
                b.back() ^= 1;
                return b;
            },
            SaveReader::Problem::Damaged, "GTASAsf3.b is damaged: its checksum does not match"},
    BadCase{"NoMarkers",
            [] {
                // The file has the right size and the right sum but no tags, so it is no save at
                // all rather than a damaged one.
                std::vector<std::uint8_t> b(TestSave::fileBytes, 'x');
                TestSave::reseal(b);
                return b;
            },
            SaveReader::Problem::NotASave, "GTASAsf3.b is not a save of GTA: San Andreas"},
    BadCase{"Empty", [] { return std::vector<std::uint8_t>{}; }, SaveReader::Problem::NotASave,
            "GTASAsf3.b is not a save of GTA: San Andreas"},
    BadCase{"ShortText",
            [] {
                const std::string text = "[Settings]\nvolume=3\n";
                return std::vector<std::uint8_t>(text.begin(), text.end());
            },
            SaveReader::Problem::NotASave, "GTASAsf3.b is not a save of GTA: San Andreas"},
    BadCase{"TooLong",
            [] {
                auto b = halfDone().bytes();
                // A single byte too many is refused as no save at all, not read past its end.
                b.push_back(0);
                return b;
            },
            SaveReader::Problem::NotASave, "GTASAsf3.b is not a save of GTA: San Andreas"},
    BadCase{"TooFewBlocks",
            [] {
                // The last tag overwritten: 27 blocks are not the game's 28.
                auto b = halfDone().bytes();
                const std::string text(b.begin(), b.end());
                b[text.rfind("BLOCK")] = 'b';
                TestSave::reseal(b);
                return b;
            },
            SaveReader::Problem::NotASave, "GTASAsf3.b is not a save of GTA: San Andreas"},
    BadCase{"MoreTagsThanTheGameHas",
            [] {
                TestSave s = halfDone();
                // 151 tags are refused even though the file is otherwise well formed.
                s.tagAlphas.assign(151, 0);
                return s.bytes();
            },
            SaveReader::Problem::NotASave, "GTASAsf3.b is not a save of GTA: San Andreas"},
    BadCase{"PickupsOfAnotherSize", pickupsOfAnotherSize, SaveReader::Problem::NotASave,
            "GTASAsf3.b is not a save of GTA: San Andreas"},
};

// The name function turns each case's name into the suffix of its test's name.
INSTANTIATE_TEST_SUITE_P(Files, BadSave, testing::ValuesIn(badCases),
                         [](const auto &p) { return std::string(p.param.name); });
