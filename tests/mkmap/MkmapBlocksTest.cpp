// The block file velmap-mkmap writes beside the map: its levels against the map image, the tiles'
// own DXT1 blocks at the game's size, and the file made from a map image alone.

#include "mapblocks/BlockFile.h"
#include "tests/mkmap/FixtureWriter.h"
#include "tests/mkmap/MkmapProcess.h"
#include "tests/mkmap/TileCheck.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <squish.h>

using fixture::FixtureWriter;

namespace {

constexpr int tileEdge = 16;
constexpr int nativeEdge = tileEdge * 12;

std::vector<std::uint8_t> readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return {bytes.begin(), bytes.end()};
}

QImage decode(const std::vector<std::uint8_t> &file, const mapblocks::BlockLevel &level)
{
    QImage image(level.width, level.height, QImage::Format_RGBA8888);
    squish::DecompressImage(image.bits(), level.width, level.height, int(image.bytesPerLine()),
                            file.data() + level.offset, squish::kDxt1);
    return image;
}

// The mean and the largest difference of any channel between two images of one size.
std::pair<double, int> difference(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGBA8888);
    const QImage y = b.convertToFormat(QImage::Format_RGBA8888);
    long long sum = 0;
    int largest = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar *p = x.constScanLine(row), *q = y.constScanLine(row);
        for (int i = 0; i < x.width() * 4; ++i) {
            if (i % 4 == 3)
                continue;
            const int d = std::abs(int(p[i]) - int(q[i]));
            sum += d;
            largest = std::max(largest, d);
        }
    }
    return {double(sum) / (double(x.width()) * x.height() * 3), largest};
}

class BlocksTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        const fixture::Bytes archive = FixtureWriter::archive(FixtureWriter::radarTiles(tileEdge));
        QDir().mkpath(path("Game/models"));
        QFile file(path("Game/models/gta3.img"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char *>(archive.data()), qsizetype(archive.size()));
    }
    QString path(const QString &relative) const { return m_dir.filePath(relative); }

    QTemporaryDir m_dir;
};

struct SizeCase
{
    const char *name;
    int edge;
    const char *says;
    int largestError; // of level 0
    bool cellsShown;  // level 0 shows each cell's colour and quadrant
};

void PrintTo(const SizeCase &c, std::ostream *os)
{
    *os << c.name;
}

class BlockSizeTest : public BlocksTest, public testing::WithParamInterface<SizeCase>
{
};

// Every level is the map's mipmap level, laid out as the map (north up, each at its offset), and
// level 0 shows every cell. The fixture is hard on BC1, which holds two colours to a block and
// two between them: a cell's colour, its white quadrant and the next cell meet in the blocks off
// the cells' grid and in the small levels, so only a picture out of place passes the bound.
TEST_P(BlockSizeTest, everyLevelIsTheMapsInPlace)
{
    const SizeCase &c = GetParam();
    const ProcessRun run = runMkmap(
        m_dir.path(), {QStringLiteral("--size"), QString::number(c.edge), QStringLiteral("Game")});
    const QString said = run.out + run.err;
    ASSERT_EQ(run.exitCode, 0) << said.toStdString();
    EXPECT_TRUE(said.contains(QString::fromUtf8(c.says))) << said.toStdString();
    QImage expected = QImage(path("images/map.png")).convertToFormat(QImage::Format_RGB32);
    const std::vector<std::uint8_t> file = readBytes(path("images/map.dds"));
    std::string error;
    const std::vector<mapblocks::BlockLevel> levels = mapblocks::BlockFile::parse(file, &error);
    ASSERT_FALSE(levels.empty()) << error;
    ASSERT_EQ(levels.front().width, c.edge);
    ASSERT_EQ(levels.back().width, 1);
    for (const mapblocks::BlockLevel &level : levels) {
        expected = expected.scaled(level.width, level.height, Qt::IgnoreAspectRatio,
                                   Qt::SmoothTransformation);
        const auto [mean, largest] = difference(decode(file, level), expected);
        EXPECT_LT(mean, 20.0) << "level of " << level.width;
        if (&level == &levels.front()) {
            EXPECT_LE(largest, c.largestError) << "level 0";
        }
    }
    if (c.cellsShown) {
        const QImage top = decode(file, levels.front());
        for (int i = 0; i < 144; ++i)
            EXPECT_EQ(fixture::checkCell(top, i), "") << "tile " << i;
    }
}

// At the game's own size every block lies inside one colour: the tiles' own blocks are the PNG's
// pixels exactly, the compressed ones within 5-6-5 bits of them.
const SizeCase sizeCases[] = {
    {"TheGamesOwnSize", nativeEdge,
     "level 0 the tiles' own DXT1 blocks as they are; 115 tiles not DXT1 compressed", 8, true},
    {"Larger", 256, "level 0 compressed (--size 192, the tiles' own size", 255, true},
    {"NotAMultipleOfFour", 90, "level 0 compressed", 255, false},
};

INSTANTIATE_TEST_SUITE_P(Sizes, BlockSizeTest, testing::ValuesIn(sizeCases),
                         [](const auto &param) { return std::string(param.param.name); });

// At the game's own size a DXT1 tile's blocks are in the file byte for byte, undecoded.
TEST_F(BlocksTest, theTilesDxt1BlocksGoInAsTheyAre)
{
    ASSERT_EQ(runMkmap(m_dir.path(), {QStringLiteral("--size"), QString::number(nativeEdge),
                                      QStringLiteral("Game")})
                  .exitCode,
              0);
    const std::vector<std::uint8_t> file = readBytes(path("images/map.dds"));
    const std::vector<mapblocks::BlockLevel> levels = mapblocks::BlockFile::parse(file, nullptr);
    ASSERT_FALSE(levels.empty());
    const std::size_t cellBlocks = tileEdge / 4, rowBytes = cellBlocks * 8;
    int dxt1 = 0;
    for (int i = 0; i < 144; ++i) {
        if (FixtureWriter::tileFormat(i) != fixture::TileFormat::Dxt1)
            continue;
        ++dxt1;
        const fixture::Bytes own =
            FixtureWriter::tile(fixture::TileFormat::Dxt1, FixtureWriter::tileColour(i),
                                FixtureWriter::markerColour(), tileEdge)
                .level0;
        for (std::size_t r = 0; r < cellBlocks; ++r) {
            const std::size_t at = levels.front().offset +
                                   (std::size_t(i / 12) * cellBlocks + r) * rowBytes * 12 +
                                   std::size_t(i % 12) * rowBytes;
            EXPECT_TRUE(std::equal(own.begin() + std::ptrdiff_t(r * rowBytes),
                                   own.begin() + std::ptrdiff_t((r + 1) * rowBytes),
                                   file.begin() + std::ptrdiff_t(at)))
                << "tile " << i << ", row of blocks " << r;
        }
    }
    EXPECT_EQ(dxt1, 144 - 115);
}

struct FromImageCase
{
    const char *name;
    QStringList args;
    int exitCode;
    const char *says;
    bool written; // images/map.dds holds the image's blocks afterwards
};

void PrintTo(const FromImageCase &c, std::ostream *os)
{
    *os << c.name;
}

class FromImageTest : public BlocksTest, public testing::WithParamInterface<FromImageCase>
{
};

// A map drawn or replaced by hand gets its block file from the image alone; nothing else is
// replaced without --force.
TEST_P(FromImageTest, behaves)
{
    const FromImageCase &c = GetParam();
    QDir().mkpath(path("images"));
    // Smooth, as a map's land and sea are, and off the blocks' grid at its right edge.
    QImage drawn(202, 120, QImage::Format_RGB32);
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            drawn.setPixel(x, y, qRgb(40 + x / 2, 90 + y, 160 - x / 4));
    ASSERT_TRUE(drawn.save(path("images/map.png")));
    QFile old(path("images/old.dds"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the old blocks");
    old.close();
    ASSERT_TRUE(QFile::copy(path("images/old.dds"), path("images/kept.dds")));
    QFile(path("images/kept.png")).open(QIODevice::WriteOnly);

    const ProcessRun run = runMkmap(m_dir.path(), c.args);
    // Windows names its paths with backslashes.
    const QString said = QString(run.out + run.err).replace(QLatin1Char('\\'), QLatin1Char('/'));
    EXPECT_EQ(run.exitCode, c.exitCode) << said.toStdString();
    EXPECT_TRUE(said.contains(QString::fromUtf8(c.says))) << said.toStdString();
    const std::vector<std::uint8_t> file = readBytes(path("images/map.dds"));
    const std::vector<mapblocks::BlockLevel> levels = mapblocks::BlockFile::parse(file, nullptr);
    EXPECT_EQ(!levels.empty(), c.written);
    if (c.written) {
        EXPECT_EQ(levels.front().width, 202);
        EXPECT_EQ(levels.front().height, 120);
        QImage expected = drawn;
        for (const mapblocks::BlockLevel &level : levels) {
            expected = expected.scaled(level.width, level.height, Qt::IgnoreAspectRatio,
                                       Qt::SmoothTransformation);
            // In the small levels the gradient is steep: four steps to a block are coarse.
            const auto [mean, largest] = difference(decode(file, level), expected);
            EXPECT_LT(mean, level.width >= 32 ? 2.0 : 8.0) << "level of " << level.width;
            EXPECT_LE(largest, level.width >= 32 ? 8 : 32) << "level of " << level.width;
        }
    }
    EXPECT_EQ(readBytes(path("images/kept.dds")).size(), std::size_t(14));
}

const FromImageCase fromImageCases[] = {
    {"FromTheImage",
     {QStringLiteral("--blocks"), QStringLiteral("images/map.png")},
     0,
     "wrote images/map.dds: BC1 blocks with every mipmap level of images/map.png, 202 x 120",
     true},
    {"KeepsAnExistingFileWithoutForce",
     {QStringLiteral("--blocks"), QStringLiteral("images/kept.png")},
     1,
     "already exists; add --force",
     false},
    {"AnImageThatIsNone",
     {QStringLiteral("--force"), QStringLiteral("--blocks"), QStringLiteral("images/old.png")},
     1,
     "cannot read images/old.png",
     false},
    {"TheBlockFileItself",
     {QStringLiteral("--blocks"), QStringLiteral("images/old.dds")},
     1,
     "ends in .dds: give the map image",
     false},
    {"WithAGameToo",
     {QStringLiteral("--blocks"), QStringLiteral("images/map.png"), QStringLiteral("Game")},
     2,
     "--blocks takes a map image, not a game folder",
     false},
};

INSTANTIATE_TEST_SUITE_P(Cases, FromImageTest, testing::ValuesIn(fromImageCases),
                         [](const auto &param) { return std::string(param.param.name); });

} // namespace
