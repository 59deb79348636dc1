/*
 * These tests cover the layout of a BC1 DDS file and the reasons a damaged one is refused.
 * BlockFile::levels places each mipmap level after the header and after the level before it.
 * BlockFile::header writes the header that parse reads back. A good file, padded to its exact
 * length, parses into one entry per level. Every damaged variant yields no levels and one reason
 * in the error string.
 */
#include "mapblocks/BlockFile.h"

#include <functional>
#include <gtest/gtest.h>

using mapblocks::BlockFile;
using mapblocks::BlockLevel;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The header is padded with filler up to the end of the last level, so the file has exactly the
// length parse expects.
Bytes wholeFile(int width, int height)
{
    Bytes file = BlockFile::header(width, height);
    const BlockLevel last = BlockFile::levels(width, height).back();
    file.resize(last.offset + last.size, 0x55);
    return file;
}

// Writes value little-endian at byte offset at; the bad cases use it to overwrite header fields.
void put(Bytes &file, std::size_t at, std::uint32_t value)
{
    for (std::size_t i = 0; i < 4; ++i)
        file[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Each level half the one before, rounded down, to 1 x 1; the blocks cover partial edges.
TEST(BlockFileTest, levelsOfAnyShapeLieOneAfterTheOther)
{
    const std::vector<BlockLevel> levels = BlockFile::levels(6, 3);
    ASSERT_EQ(levels.size(), 3u);
    const int expected[][2] = {{6, 3}, {3, 1}, {1, 1}};
    std::size_t offset = BlockFile::headerBytes;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        EXPECT_EQ(levels[i].width, expected[i][0]);
        EXPECT_EQ(levels[i].height, expected[i][1]);
        EXPECT_EQ(levels[i].offset, offset);
        offset += levels[i].size;
    }
    // The 4 x 4 blocks round the 6 x 3 level up to 2 x 1 blocks, at 8 bytes each.
    EXPECT_EQ(levels[0].size, 2u * 8u);
    // 8192 halves to 1 in 13 steps, which with the top level makes 14 levels; 1536 runs 1536, 768,
    // ... 6, 3, 1 for 11.
    EXPECT_EQ(BlockFile::levels(8192, 8192).size(), 14u);
    EXPECT_EQ(BlockFile::levels(1536, 1536).size(), 11u);
    std::string error;
    EXPECT_EQ(BlockFile::parse(wholeFile(1536, 1536), &error).size(), 11u) << error;
}

struct BadCase
{
    const char *name;
    // Damages a valid 64 x 64 file in place before parse sees it.
    std::function<void(Bytes &)> spoil;
    const char *reason;
};

// Gives gtest the case's name to print instead of the bytes of the std::function.
void PrintTo(const BadCase &c, std::ostream *os)
{
    *os << c.name;
}

class BadBlockFileTest : public testing::TestWithParam<BadCase>
{
};

TEST_P(BadBlockFileTest, isRefusedWithTheReason)
{
    // At 64 x 64 there are 7 levels: 2048 + 512 + 128 + 32 bytes, three 8-byte levels, and the
    // 128-byte header make 2872 bytes, the length CutShort counts against.
    Bytes file = wholeFile(64, 64);
    GetParam().spoil(file);
    std::string error;
    EXPECT_TRUE(BlockFile::parse(file, &error).empty());
    EXPECT_EQ(error, GetParam().reason);
}

// Offsets are the DDS header's: the magic, then DDS_HEADER.
const BadCase badCases[] = {
    {"Empty", [](Bytes &f) { f.clear(); }, "not a DDS file"},
    {"HeaderCutShort", [](Bytes &f) { f.resize(100); }, "not a DDS file"},
    {"AnotherMagic", [](Bytes &f) { f[0] = 'P'; }, "not a DDS file"},
    {"Dxt5", [](Bytes &f) { f[87] = '5'; }, "not BC1 (DXT1) blocks"},
    {"NoFourCC", [](Bytes &f) { put(f, 80, 0x40); }, "not BC1 (DXT1) blocks"},
    {"NoSize", [](Bytes &f) { put(f, 16, 0); }, "a size of 0 x 64"},
    {"HugeSize",
     [](Bytes &f) {
         // Height at 12 and width at 16 both become 1 << 20, that is 1048576, which the reason
         // prints as width x height.
         put(f, 12, 1u << 20);
         put(f, 16, 1u << 20);
     },
     "a size of 1048576 x 1048576"},
    {"LevelsMissing", [](Bytes &f) { put(f, 28, 1); }, "1 mipmap levels of 7"},
    {"NoLevelCount", [](Bytes &f) { put(f, 8, 0x1007); }, "1 mipmap levels of 7"},
    {"CutShort", [](Bytes &f) { f.pop_back(); }, "cut short: 2871 bytes of 2872"},
};

// Each instance is named after its case, so a failure reads, for example,
// Cases/BadBlockFileTest.isRefusedWithTheReason/Dxt5.
INSTANTIATE_TEST_SUITE_P(Cases, BadBlockFileTest, testing::ValuesIn(badCases),
                         [](const auto &param) { return std::string(param.param.name); });

} // namespace
