/*
 * Tests the readers for game files inside the test process, without running the program.
 * Dictionaries built by FixtureWriter are parsed and decoded in every tile format. Corrupt
 * dictionaries must throw MapError, and its message must hold a given phrase. The archive reader
 * is checked on names and sector sizes, and MapMaker must stitch the 144 tiles into one map.
 * decodeDictionary is the shared path: parse, take the first texture, decode it. Each
 * parameterised suite names its cases through PrintTo and a name lambda, so a failing case is
 * reported by its name.
 */
#include "tests/mkmap/FixtureWriter.h"
#include "tests/mkmap/TileCheck.h"
#include "mkmap/ImgArchive.h"
#include "mkmap/MapError.h"
#include "mkmap/MapMaker.h"
#include "mkmap/MemorySource.h"
#include "mkmap/RasterDecoder.h"
#include "mkmap/TextureDictionary.h"

#include <functional>
#include <gtest/gtest.h>

using fixture::Bytes;
using fixture::FixtureWriter;
using fixture::TextureFields;
using fixture::TileFormat;

namespace {

// Only the first texture is decoded. An empty parse result is turned into a MapError, so every
// failure reaches the corrupt-case test as the same exception type.
QImage decodeDictionary(const Bytes &bytes)
{
    const auto textures = mkmap::TextureDictionary::parse(bytes);
    if (textures.empty())
        throw mkmap::MapError("no texture");
    return mkmap::RasterDecoder::decode(textures.front());
}

struct FormatCase
{
    const char *name;
    TileFormat format;
    int edge;
};

void PrintTo(const FormatCase &c, std::ostream *os)
{
    *os << c.name;
}

class RasterFormatTest : public testing::TestWithParam<FormatCase>
{
};

// Red and blue of the tile colour lie far apart (200 against 40), so a decoder that swapped those
// channels would give a different colour. checkTile returns an empty string when colour and marker
// quadrant are where they belong.
TEST_P(RasterFormatTest, decodesColourAndMarkerUpright)
{
    const FormatCase &c = GetParam();
    const QColor colour(200, 120, 40);
    const QColor marker(30, 220, 250);
    const TextureFields fields = FixtureWriter::tile(c.format, colour, marker, c.edge);
    const QImage image =
        decodeDictionary(FixtureWriter::dictionary({FixtureWriter::textureNative(fields)}));
    ASSERT_EQ(image.size(), QSize(c.edge, c.edge));
    EXPECT_EQ(fixture::checkTile(image, colour, marker), "");
}

// Dxt1Large decodes a 128-pixel tile, 32 blocks to a row, so the block walk is tested beyond the 4
// x 4 blocks of a 16-pixel tile.
INSTANTIATE_TEST_SUITE_P(Formats, RasterFormatTest,
                         testing::Values(FormatCase{"Dxt1", TileFormat::Dxt1, 16},
                                         FormatCase{"Dxt3", TileFormat::Dxt3, 16},
                                         FormatCase{"Bgra8888", TileFormat::Bgra8888, 16},
                                         FormatCase{"Bgr888", TileFormat::Bgr888, 16},
                                         FormatCase{"Palette8", TileFormat::Palette8, 16},
                                         FormatCase{"Dxt1Large", TileFormat::Dxt1, 128}),
                         [](const auto &param) { return std::string(param.param.name); });

struct CorruptCase
{
    const char *name;
    // Built on demand through a function, because each case starts from a fresh tile and changes
    // one field.
    std::function<Bytes()> make;
    const char *expected;
};

TextureFields plainTile(TileFormat format)
{
    return FixtureWriter::tile(format, QColor(10, 20, 30), QColor(40, 50, 60));
}

Bytes dictionaryOf(const TextureFields &fields)
{
    return FixtureWriter::dictionary({FixtureWriter::textureNative(fields)});
}

void PrintTo(const CorruptCase &c, std::ostream *os)
{
    *os << c.name;
}

class CorruptTextureTest : public testing::TestWithParam<CorruptCase>
{
};

// Only a MapError is caught. Any other exception escapes to gtest and fails the test. A decode
// that returns at all reaches FAIL().
TEST_P(CorruptTextureTest, isRefusedWithAReason)
{
    const CorruptCase &c = GetParam();
    const Bytes bytes = c.make();
    try {
        decodeDictionary(bytes);
        FAIL() << "decoded a corrupt texture";
    } catch (const mkmap::MapError &error) {
        EXPECT_NE(std::string(error.what()).find(c.expected), std::string::npos) << error.what();
    }
}

const CorruptCase corruptCases[] = {
    {"CountWithoutData", [] { return FixtureWriter::dictionary({}, 65535); },
     "texture count 65535 does not fit"},
    {"PaletteCutShort",
     [] {
         TextureFields t = plainTile(TileFormat::Palette8);
         // 100 bytes is far short of 256 entries of 4 bytes. Clearing level 0 leaves no pixel
         // bytes after the palette to read into.
         t.palette.resize(100);
         t.level0.clear();
         return dictionaryOf(t);
     },
     "palette cut short"},
    {"LevelPastTheStruct",
     [] {
         TextureFields t = plainTile(TileFormat::Dxt1);
         // 1 << 20 is 1048576, the figure the message must name; the level's real bytes stay 128.
         t.level0Size = 1 << 20;
         return dictionaryOf(t);
     },
     "level 0 of radar00 holds 1048576 bytes"},
    {"DxtPixelsShort",
     [] {
         TextureFields t = plainTile(TileFormat::Dxt1);
         // A 16 x 16 DXT1 level is 4 x 4 blocks of 8 bytes, which is 128 bytes; only half is kept.
         t.level0.resize(64);
         return dictionaryOf(t);
     },
     "needs 128 bytes of pixels, but holds 64"},
    {"BgraPixelsShort",
     [] {
         TextureFields t = plainTile(TileFormat::Bgra8888);
         // 16 x 16 pixels of 4 bytes are 1024 bytes. One byte less must already be refused.
         t.level0.resize(t.level0.size() - 1);
         return dictionaryOf(t);
     },
     "needs 1024 bytes of pixels"},
    {"PalettePixelsShort",
     [] {
         TextureFields t = plainTile(TileFormat::Palette8);
         // One index byte per pixel needs 16 x 16 = 256 bytes; 10 remain.
         t.level0.resize(10);
         return dictionaryOf(t);
     },
     "needs 256 bytes of pixels"},
    {"Uncompressed4444",
     [] {
         TextureFields t = plainTile(TileFormat::Bgra8888);
         // The decoder reports raster format 0x0300 as 4444.
         t.rasterFormat = 0x0300;
         t.d3dFormat = 26;
         return dictionaryOf(t);
     },
     "raster format 4444 is not supported"},
    {"UnknownFormatCode",
     [] {
         TextureFields t = plainTile(TileFormat::Bgra8888);
         // An unknown code is named in hexadecimal in the message.
         t.rasterFormat = 0x0700;
         return dictionaryOf(t);
     },
     "raster format 0x0700 is not supported"},
    {"FourBitPalette",
     [] {
         TextureFields t = plainTile(TileFormat::Palette8);
         // Both bits are set together, and the palette is cut to 16 entries of 4 bytes. The
         // message names this combination as a 4-bit palette of 8888.
         t.rasterFormat = 0x4000 | 0x0500;
         t.palette.resize(16 * 4);
         return dictionaryOf(t);
     },
     "4-bit palette of 8888 is not supported"},
    {"Dxt5",
     [] {
         TextureFields t = plainTile(TileFormat::Dxt3);
         // This value of d3dFormat is the one the decoder reports as DXT5.
         t.d3dFormat = 0x35545844;
         return dictionaryOf(t);
     },
     "DXT5 is not supported"},
    {"OtherPlatform",
     [] {
         TextureFields t = plainTile(TileFormat::Dxt1);
         // Every other case keeps the default platform 9.
         t.platform = 8;
         return dictionaryOf(t);
     },
     "platform 8"},
    {"ZeroWidth",
     [] {
         TextureFields t = plainTile(TileFormat::Dxt1);
         t.width = 0;
         return dictionaryOf(t);
     },
     "has no pixels"},
    {"ChunkLongerThanFile",
     [] {
         Bytes b = dictionaryOf(plainTile(TileFormat::Dxt1));
         // The chunk size field sits at offset 4. 0xfffffff0 is 4294967280, far past the bytes
         // written.
         FixtureWriter::putU32(b, 4, 0xfffffff0);
         return b;
     },
     "texture dictionary: chunk of 4294967280 bytes"},
    {"NotADictionary",
     [] {
         Bytes b = dictionaryOf(plainTile(TileFormat::Dxt1));
         // The chunk type at offset 0 is changed from the 0x16 the reader expects.
         FixtureWriter::putU32(b, 0, 0x10);
         return b;
     },
     "chunk type 0x10 where 0x16 was expected"},
    {"CutInsideTheHeader",
     [] {
         Bytes b = dictionaryOf(plainTile(TileFormat::Dxt1));
         // 8 bytes keep the chunk header's first two fields. The reader's next 4-byte read at
         // offset 8 finds 0 bytes left.
         b.resize(8);
         return b;
     },
     "texture dictionary needs 4 bytes at offset 8, but only 0 remain"},
};

INSTANTIATE_TEST_SUITE_P(Cases, CorruptTextureTest, testing::ValuesIn(corruptCases),
                         [](const auto &param) { return std::string(param.param.name); });

TEST(ImgArchiveTest, findsEntriesByNameInAnyCaseAndReadsThem)
{
    // The second entry's name differs in case from the lookup, so find must match without regard
    // to case.
    const std::string fullName(24, 'n'); // fills the field: no terminating zero
    const Bytes data(3000, 0xab);
    mkmap::MemorySource source(FixtureWriter::archive(
        {{"first.txd", Bytes(10, 1)}, {"Radar07.TXD", data}, {fullName, Bytes(5, 2)}}));
    const mkmap::ImgArchive archive(source);
    ASSERT_EQ(archive.entries().size(), 3u);
    EXPECT_EQ(archive.entries()[2].name, fullName);
    const mkmap::ImgEntry *entry = archive.find("radar07.txd");
    ASSERT_NE(entry, nullptr);
    // 3000 bytes take two 2048-byte sectors, and the entry's size counts whole sectors: 4096. Only
    // the first 3000 bytes of the read are compared.
    EXPECT_EQ(entry->size, 4096u); // whole sectors
    const Bytes read = archive.read(*entry);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), read.begin()));
    EXPECT_EQ(archive.find("radar08.txd"), nullptr);
}

TEST(ImgArchiveTest, archiveSizeTakesPrecedenceOverStreamingSize)
{
    Bytes bytes = FixtureWriter::archive({{"a.txd", Bytes(5000, 1)}});
    // Entry 0 at offset 8: sectors 1 (offset), streaming 3, archive 0. Make the archive size 1.
    bytes[8 + 6] = 1;
    mkmap::MemorySource source(bytes);
    const mkmap::ImgArchive archive(source);
    EXPECT_EQ(archive.entries()[0].size, 2048u);
}

struct StitchCase
{
    const char *name;
    int bigTile; // index of a tile drawn at twice the edge, or -1
    int edge;
};

void PrintTo(const StitchCase &c, std::ostream *os)
{
    *os << c.name;
}

class MapMakerTest : public testing::TestWithParam<StitchCase>
{
};

// The callback must come once per tile in index order, 0 to 143. The map must not carry alpha.
TEST_P(MapMakerTest, putsEveryTileInItsCellNorthUp)
{
    const StitchCase &c = GetParam();
    auto entries = FixtureWriter::radarTiles();
    if (c.bigTile >= 0) {
        TextureFields t = FixtureWriter::tile(FixtureWriter::tileFormat(c.bigTile),
                                              FixtureWriter::tileColour(c.bigTile),
                                              FixtureWriter::markerColour(), 32);
        // Entry i + 1 holds tile i, since the archive's first entry comes before radar00.
        entries[std::size_t(c.bigTile) + 1].data =
            FixtureWriter::dictionary({FixtureWriter::textureNative(t)});
    }
    mkmap::MemorySource source(FixtureWriter::archive(entries));
    const mkmap::ImgArchive archive(source);
    int calls = 0;
    const auto result = mkmap::MapMaker::make(archive, c.edge, [&](int index, const QString &) {
        EXPECT_EQ(index, calls);
        ++calls;
    });
    EXPECT_EQ(calls, 144);
    ASSERT_EQ(result.map.size(), QSize(c.edge, c.edge));
    EXPECT_FALSE(result.map.hasAlphaChannel());
    for (int i = 0; i < 144; ++i)
        EXPECT_EQ(fixture::checkCell(result.map, i), "");
    // Even with one 32-pixel tile, the reported tile size stays 16 x 16 and DXT1.
    EXPECT_EQ(result.tileSize, QSize(16, 16));
    EXPECT_EQ(result.tileFormat, QStringLiteral("DXT1"));
}

// 192 is 12 cells of 16 pixels. 384 gives every cell 32 pixels, so the 16-pixel tiles are scaled
// up. 96 halves each cell to 8 pixels.
INSTANTIATE_TEST_SUITE_P(Layouts, MapMakerTest,
                         testing::Values(StitchCase{"TileResolution", -1, 192},
                                         StitchCase{"MixedTileSizes", 13, 384},
                                         StitchCase{"Downscaled", -1, 96}),
                         [](const auto &param) { return std::string(param.param.name); });

} // namespace
