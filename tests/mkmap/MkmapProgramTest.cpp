/*
 * Runs the built program as a separate process on a temporary folder and checks its exit status,
 * its messages and the files it leaves. SetUp writes the fixture archive under the game's
 * capitalised spelling and an Empty folder with no archive. Each test then calls runMkmap with its
 * own arguments. Tables of option cases and bad-archive cases drive two parameterised tests: usage
 * errors end with status 2, failures with status 1. A bad archive must never replace an existing
 * output, even with --force.
 */
#include "tests/mkmap/FixtureWriter.h"
#include "tests/mkmap/MkmapProcess.h"
#include "tests/mkmap/TileCheck.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using fixture::Bytes;
using fixture::FixtureWriter;

namespace {

// An ASSERT in a void helper returns only from the helper. gtest still records the failure for the
// calling test.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

void writeFile(const QString &path, const Bytes &bytes)
{
    writeFile(path,
              QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size())));
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A missing file reads as empty, so it never equals expected content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The program names paths as the system writes them: out\x.png on Windows.
bool mentions(const QString &output, const char *text)
{
    const QString expected = QString::fromUtf8(text);
    return output.contains(expected) || output.contains(QDir::toNativeSeparators(expected));
}

// All cells' problems are joined, so an empty string means every cell passed, and a failure lists
// every bad cell at once.
std::string allCellProblems(const QImage &map)
{
    std::string problems;
    for (int i = 0; i < 144; ++i)
        problems += fixture::checkCell(map, i);
    return problems;
}

class ProgramTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The game's own spelling on a case-sensitive file system.
        writeFile(path("Game/Models/GTA3.IMG"),
                  FixtureWriter::archive(FixtureWriter::radarTiles()));
        // The models folder exists but holds no gta3.img, for the FolderWithoutArchive case.
        QDir().mkpath(path("Empty/models"));
    }
    QString path(const QString &relative) const { return m_dir.filePath(relative); }

    QTemporaryDir m_dir;
};

// With no --size the map is 2048 pixels a side. Progress goes to the error stream and counts tiles
// from 1: radar132 is the 133rd.
TEST_F(ProgramTest, gameFolderGivesTheDefaultMapUnderImages)
{
    const ProcessRun run = runMkmap(m_dir.path(), {QStringLiteral("Game")});
    ASSERT_FALSE(run.crashed);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QImage map(path("images/map.png"));
    ASSERT_EQ(map.size(), QSize(2048, 2048));
    EXPECT_EQ(allCellProblems(map), "");
    EXPECT_TRUE(mentions(run.out, "wrote images/map.png: 2048 x 2048 pixels from 144 "
                                  "tiles of 16 x 16 DXT1"))
        << run.out.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("reading radar132.txd (133 of 144)")))
        << run.err.toStdString();
    EXPECT_TRUE(mentions(run.out, "wrote images/map.dds: BC1 blocks with every mipmap level"))
        << run.out.toStdString();
    // Nothing left beside the map and its block file.
    EXPECT_EQ(QDir(path("images")).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("map.dds"), QStringLiteral("map.png")}));
}

// Without --force the old bytes must stay untouched and the status must be 1. With --force the
// same folder is written anew at 192 pixels.
TEST_F(ProgramTest, replacesAnExistingMapOnlyWithForce)
{
    const QString map = path("images/map.png");
    writeFile(map, QByteArray("the old map"));
    const ProcessRun refused = runMkmap(m_dir.path(), {QStringLiteral("Game")});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("already exists; add --force")))
        << refused.err.toStdString();
    EXPECT_EQ(readFile(map), QByteArray("the old map"));

    const ProcessRun forced =
        runMkmap(m_dir.path(), {QStringLiteral("--force"), QStringLiteral("--size"),
                                QStringLiteral("192"), QStringLiteral("Game")});
    ASSERT_EQ(forced.exitCode, 0) << forced.err.toStdString();
    EXPECT_EQ(allCellProblems(QImage(map)), "");
}

// A player's command line: the game and the output by full paths, on Windows with the drive
// letter and backslashes.
TEST_F(ProgramTest, takesFullNativePaths)
{
    // An absolute path in native separators; the program must echo the output path in this same
    // form.
    const QString game = QDir::toNativeSeparators(QDir(path("Game")).absolutePath());
    const QString output = QDir::toNativeSeparators(path("out/full.png"));
    const ProcessRun run = runMkmap(m_dir.path(), {QStringLiteral("-o"), output, game});
    ASSERT_FALSE(run.crashed);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(output)) << run.out.toStdString();
    EXPECT_EQ(allCellProblems(QImage(path("out/full.png"))), "");
}

struct OptionCase
{
    const char *name;
    QStringList args;
    int exitCode;
    const char *text;   // expected in the output or the error
    // When null, no image is checked; instead the default images/map.png must not exist. edge is
    // then unused.
    const char *output; // file expected afterwards, or null
    int edge;
};

void PrintTo(const OptionCase &c, std::ostream *os)
{
    *os << c.name;
}

class OptionTest : public ProgramTest, public testing::WithParamInterface<OptionCase>
{
};

TEST_P(OptionTest, behaves)
{
    const OptionCase &c = GetParam();
    const ProcessRun run = runMkmap(m_dir.path(), c.args);
    ASSERT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
    // The expected text may appear in either stream.
    EXPECT_TRUE(mentions(run.out + run.err, c.text)) << (run.out + run.err).toStdString();
    if (c.output) {
        const QImage map(path(QString::fromUtf8(c.output)));
        ASSERT_EQ(map.size(), QSize(c.edge, c.edge));
        EXPECT_EQ(allCellProblems(map), "");
    } else {
        EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("images/map.png"))));
    }
}

// --size 0 is refused like a word, with status 2. The ArchiveItself case gives the archive file in
// place of the game folder.
const OptionCase optionCases[] = {
    {"ArchiveItselfOutputAndSize",
     {QStringLiteral("Game/Models/GTA3.IMG"), QStringLiteral("-o"), QStringLiteral("out/x.png"),
      QStringLiteral("--size"), QStringLiteral("192")},
     0,
     "wrote out/x.png: 192 x 192",
     "out/x.png",
     192},
    {"LongOutputOption",
     {QStringLiteral("--output=y.png"), QStringLiteral("--size=96"), QStringLiteral("Game")},
     0,
     "wrote y.png",
     "y.png",
     96},
    {"Help", {QStringLiteral("--help")}, 0, "--force", nullptr, 0},
    {"SizeZero",
     {QStringLiteral("--size"), QStringLiteral("0"), QStringLiteral("Game")},
     2,
     "--size must be a whole number",
     nullptr,
     0},
    {"SizeNotANumber",
     {QStringLiteral("--size"), QStringLiteral("big"), QStringLiteral("Game")},
     2,
     "--size must be a whole number",
     nullptr,
     0},
    {"NoGame", {}, 2, "give the game's folder", nullptr, 0},
    {"UnknownOption",
     {QStringLiteral("--colour"), QStringLiteral("Game")},
     2,
     "colour",
     nullptr,
     0},
    {"FolderWithoutArchive",
     {QStringLiteral("Empty")},
     1,
     "no models/gta3.img in Empty",
     nullptr,
     0},
    {"MissingFolder", {QStringLiteral("Nowhere")}, 1, "Nowhere does not exist", nullptr, 0},
    {"OutputIsAFolder",
     {QStringLiteral("-o"), QStringLiteral("Game"), QStringLiteral("Game")},
     1,
     "is a folder",
     nullptr,
     0},
};

INSTANTIATE_TEST_SUITE_P(Options, OptionTest, testing::ValuesIn(optionCases),
                         [](const auto &param) { return std::string(param.param.name); });

// Bad archives: each must end with a message and status 1, never a crash, and leave the old
// output as it was, even with --force.
struct BadFileCase
{
    const char *name;
    std::function<Bytes()> make;
    const char *text;
};

Bytes archiveWithTile(int index, const Bytes &dictionary)
{
    auto entries = FixtureWriter::radarTiles();
    entries[std::size_t(index) + 1].data = dictionary;
    return FixtureWriter::archive(entries);
}

Bytes goodArchive()
{
    return FixtureWriter::archive(FixtureWriter::radarTiles());
}

void PrintTo(const BadFileCase &c, std::ostream *os)
{
    *os << c.name;
}

class BadFileTest : public ProgramTest, public testing::WithParamInterface<BadFileCase>
{
};

TEST_P(BadFileTest, failsClearlyAndKeepsTheOldMap)
{
    const BadFileCase &c = GetParam();
    // The archive is named directly, so no game folder is searched. --force is given, yet the old
    // map must survive.
    writeFile(path("bad/gta3.img"), c.make());
    writeFile(path("out/map.png"), QByteArray("the old map"));
    const ProcessRun run =
        runMkmap(m_dir.path(), {QStringLiteral("--force"), QStringLiteral("-o"),
                                QStringLiteral("out/map.png"), QStringLiteral("bad/gta3.img")});
    ASSERT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(mentions(run.err, c.text)) << run.err.toStdString();
    // Sanitizer reports in the error stream fail the test even when the status is 1.
    EXPECT_FALSE(run.err.contains(QStringLiteral("Sanitizer")) ||
                 run.err.contains(QStringLiteral("runtime error")))
        << run.err.toStdString();
    EXPECT_EQ(readFile(path("out/map.png")), QByteArray("the old map"));
    // Only the old map may remain in out, so no half-written or temporary file is left.
    EXPECT_EQ(QDir(path("out")).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("map.png")});
}

const BadFileCase badFileCases[] = {
    {"TruncatedInTheDirectory",
     [] {
         Bytes b = goodArchive();
         // 8 header bytes plus 50 entries of 32 bytes. The 145 entries, 144 tiles and the first
         // one, need 145 x 32 = 4640 bytes, but 1600 follow.
         b.resize(8 + 32 * 50);
         return b;
     },
     "archive directory cut short: 145 entries need 4640 bytes, only 1600 follow"},
    {"TruncatedInTheData",
     [] {
         Bytes b = goodArchive();
         // Half the file keeps the whole directory but cuts off later entries' data.
         b.resize(b.size() / 2);
         return b;
     },
     "points past the end of the archive"},
    {"EntryPastTheEnd",
     [] {
         Bytes b = goodArchive();
         // Entry 6 is radar05.txd; its offset is the first field.
         FixtureWriter::putU32(b, 8 + 32 * 6, 0x00ffffff);
         return b;
     },
     "radar05.txd: its entry points past the end of the archive"},
    {"WrongMagic",
     [] {
         Bytes b = goodArchive();
         // The fourth signature byte is changed, so the header no longer reads VER2.
         b[3] = '1';
         return b;
     },
     "not a version 2 game archive (no \"VER2\" signature)"},
    {"EmptyFile", [] { return Bytes(); }, "0 bytes is too short for a header"},
    {"UnknownRasterFormat",
     [] {
         fixture::TextureFields t =
             FixtureWriter::tile(fixture::TileFormat::Bgra8888, QColor(1, 2, 3), QColor(4, 5, 6));
         // Named radar07 and placed as tile 7, so the message carries both the entry and the
         // texture name.
         t.name = "radar07";
         t.rasterFormat = 0x0300;
         return archiveWithTile(7, FixtureWriter::dictionary({FixtureWriter::textureNative(t)}));
     },
     "radar07.txd: texture radar07: raster format 4444 is not supported"},
    {"TextureCountWithoutData",
     [] { return archiveWithTile(9, FixtureWriter::dictionary({}, 65535)); },
     "radar09.txd: texture count 65535 does not fit"},
    {"PaletteCutShort",
     [] {
         fixture::TextureFields t =
             FixtureWriter::tile(fixture::TileFormat::Palette8, QColor(1, 2, 3), QColor(4, 5, 6));
         // The message must count 604 remaining bytes against 1024 needed for 256 entries of 4
         // bytes.
         t.palette.resize(600);
         t.level0.clear();
         return archiveWithTile(11, FixtureWriter::dictionary({FixtureWriter::textureNative(t)}));
     },
     "radar11.txd: palette cut short: 256 entries need 1024 bytes, only 604 remain"},
    {"TileMissing",
     [] {
         auto entries = FixtureWriter::radarTiles();
         // Entry 58 is tile 57, since entry 0 is not a tile.
         entries.erase(entries.begin() + 58);
         return FixtureWriter::archive(entries);
     },
     "radar57.txd is missing from the archive"},
};

INSTANTIATE_TEST_SUITE_P(Files, BadFileTest, testing::ValuesIn(badFileCases),
                         [](const auto &param) { return std::string(param.param.name); });

} // namespace
