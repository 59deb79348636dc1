// velmap-mkmap: builds the map image from the radar tiles in the player's own game archive.

#include "gamelink/MapEdge.h"
#include "mkmap/BlockEncoder.h"
#include "mkmap/FileSource.h"
#include "mkmap/GameFolder.h"
#include "mkmap/ImgArchive.h"
#include "mkmap/MapError.h"
#include "mkmap/MapMaker.h"
#include "mkmap/MapStitcher.h"
#include "mkmap/MapWriter.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QImageReader>
#include <cstdio>

#ifdef _WIN32
#include <io.h>
// stderr is tested for a terminal through _isatty/_fileno on Windows and isatty/fileno elsewhere.
#define VELMAP_ISATTY _isatty
#define VELMAP_FILENO _fileno
#else
#include <unistd.h>
#define VELMAP_ISATTY isatty
#define VELMAP_FILENO fileno
#endif

namespace {

// Bounds for --size; the same values appear in its help text and in its error message.
constexpr int defaultEdge = 2048;
constexpr int minimumEdge = 12;
constexpr int maximumEdge = 16384;

// True while a progress line on a terminal waits for its end.
bool progressLineOpen = false;

// Ends an in-place progress line, so that the next message starts on a line of its own.
void endProgressLine()
{
    if (progressLineOpen)
        std::fputc('\n', stderr);
    progressLineOpen = false;
}

// Runtime failures exit with 1, while command-line mistakes (usageError) exit with 2.
int fail(const std::string &message)
{
    endProgressLine();
    std::fprintf(stderr, "velmap-mkmap: %s\n", message.c_str());
    return 1;
}

int usageError(const QString &message)
{
    std::fprintf(stderr, "velmap-mkmap: %s\nTry 'velmap-mkmap --help'.\n", qPrintable(message));
    return 2;
}

// Runs for --blocks: reads an existing map image and writes only the block file beside it.
// pathBeside returning the same path means the given path is itself the block file's.
int writeBlocksOnly(const QString &mapPath, bool replace)
{
    const QString blocksPath = mkmap::BlockEncoder::pathBeside(mapPath);
    const std::string shown = QDir::toNativeSeparators(mapPath).toStdString();
    if (blocksPath == mapPath)
        return fail(shown + " ends in .dds: give the map image");
    try {
        // The destination is checked before the image is read, so a refusal costs no decoding.
        mkmap::MapWriter::check(blocksPath, replace);
        QImageReader reader(mapPath);
        // The size comes from the image header; when it is unknown, the limit is left alone and
        // read() decides.
        const QSize size = reader.size();
        if (size.isValid() && (size.width() > maximumEdge || size.height() > maximumEdge))
            return fail(shown + " is larger than " + std::to_string(maximumEdge) + " pixels");
        // Qt refuses images over its limit (128 MB); the largest map needs eight times that.
        if (size.isValid()) {
            // Rounded up to whole megabytes. For example, 16384 x 16384 x 4 = 1 GiB, and >> 20
            // gives 1024, so the limit becomes 1025.
            const qint64 megabytes = (qint64(size.width()) * size.height() * 4 >> 20) + 1;
            if (megabytes > QImageReader::allocationLimit())
                QImageReader::setAllocationLimit(int(megabytes));
        }
        const QImage map = reader.read();
        if (map.isNull())
            return fail("cannot read " + shown + ": " + reader.errorString().toStdString());
        mkmap::MapWriter::write(mkmap::BlockEncoder::encode(map), blocksPath, replace);
        std::printf("wrote %s: BC1 blocks with every mipmap level of %s, %d x %d pixels\n",
                    qPrintable(QDir::toNativeSeparators(blocksPath)), shown.c_str(), map.width(),
                    map.height());
        return 0;
    } catch (const mkmap::MapError &error) {
        return fail(error.what());
    }
}

} // namespace

int main(int argc, char *argv[])
{
    // QCoreApplication must exist before QCoreApplication::arguments() can be parsed.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmap-mkmap"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Builds velmap's map image from the radar tiles in your own copy of the game.\n"
        "GAME is the game's folder (holding models/gta3.img) or the archive itself."));
    parser.addHelpOption();
    const QCommandLineOption output(
        {QStringLiteral("o"), QStringLiteral("output")},
        QStringLiteral("Where to write the map (default images/map.png)."), QStringLiteral("path"),
        QStringLiteral("images/map.png"));
    const QCommandLineOption size(
        QStringLiteral("size"),
        QStringLiteral("Edge of the map in pixels, %1 to %2 (default %3). velmap shows a "
                       "power of two up to %4 at full detail; a larger map is scaled to %4 "
                       "as velmap loads it.")
            .arg(minimumEdge)
            .arg(maximumEdge)
            .arg(defaultEdge)
            .arg(gamelink::maxMapEdge),
        QStringLiteral("N"), QString::number(defaultEdge));
    const QCommandLineOption force({QStringLiteral("f"), QStringLiteral("force")},
                                   QStringLiteral("Replace the output if it exists."));
    const QCommandLineOption blocks(
        QStringLiteral("blocks"),
        QStringLiteral("Write only the block file beside the map image at path (path ending in "
                       ".dds for .png), from that image: for a map drawn or replaced by hand. "
                       "No GAME then."),
        QStringLiteral("path"));
    parser.addOptions({output, size, force, blocks});
    parser.addPositionalArgument(QStringLiteral("GAME"),
                                 QStringLiteral("The game's folder or its gta3.img."));
    if (!parser.parse(QCoreApplication::arguments()))
        return usageError(parser.errorText());
    // showHelp prints the help and ends the process with code 0.
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    const QStringList positional = parser.positionalArguments();
    // --blocks names its own input, so a GAME argument is refused with it, and --size and --output
    // are not used.
    if (parser.isSet(blocks)) {
        if (!positional.isEmpty())
            return usageError(QStringLiteral("--blocks takes a map image, not a game folder"));
        return writeBlocksOnly(parser.value(blocks), parser.isSet(force));
    }
    if (positional.size() != 1)
        return usageError(positional.isEmpty() ? QStringLiteral("give the game's folder")
                                               : QStringLiteral("give one game folder only"));
    bool sizeOk = false;
    const int edge = parser.value(size).toInt(&sizeOk);
    if (!sizeOk || edge < minimumEdge || edge > maximumEdge)
        return usageError(QStringLiteral("--size must be a whole number from %1 to %2")
                              .arg(minimumEdge)
                              .arg(maximumEdge));
    // edge & (edge - 1) is zero only for a power of two. The loop finds the largest power of two
    // not above edge, e.g. 3000 gives 2048. This is only a note; the map is still built.
    if ((edge & (edge - 1)) != 0) {
        int texture = 1;
        while (texture * 2 <= edge)
            texture *= 2;
        std::fprintf(stderr,
                     "velmap-mkmap: note: velmap shows the map as a %d x %d texture; a power of "
                     "two keeps every pixel\n",
                     texture, texture);
    }
    const QString outputPath = parser.value(output);
    const bool replace = parser.isSet(force);

    try {
        // Refuse at once rather than after the work.
        const QString blocksPath = mkmap::BlockEncoder::pathBeside(outputPath);
        mkmap::MapWriter::check(outputPath, replace);
        mkmap::MapWriter::check(blocksPath, replace);
        const std::filesystem::path archivePath =
            mkmap::GameFolder::findArchive(std::filesystem::path(positional[0].toStdU16String()));
        const mkmap::FileSource file(archivePath);
        const mkmap::ImgArchive archive(file);
        // On a terminal, progress overwrites one line; when stderr goes to a file or pipe, it
        // prints whole lines.
        const bool interactive = VELMAP_ISATTY(VELMAP_FILENO(stderr));
        // Interactive progress redraws on every tile with \r, and trailing spaces cover any longer
        // name from the tile before. Otherwise a line is printed only at indexes 0, gridSide, 2 x
        // gridSide and so on. progressLineOpen lets fail() or endProgressLine() finish an open
        // line first.
        const auto progress = [&](int index, const QString &tileName) {
            if (interactive || index % mkmap::MapStitcher::gridSide == 0)
                std::fprintf(stderr, "%sreading %s (%d of %d)%s", interactive ? "\r" : "",
                             qPrintable(tileName), index + 1, mkmap::MapStitcher::tileCount,
                             interactive ? "   " : "\n");
            progressLineOpen = interactive;
        };
        const mkmap::MapMaker::Result result = mkmap::MapMaker::make(archive, edge, progress);
        mkmap::MapWriter::write(result.map, outputPath, replace);
        // The progress line is closed before the summary, so the summary does not share its line.
        endProgressLine();
        std::printf("wrote %s: %d x %d pixels from %d tiles of %d x %d %s in %s\n",
                    qPrintable(QDir::toNativeSeparators(outputPath)), edge, edge,
                    mkmap::MapStitcher::tileCount, result.tileSize.width(),
                    result.tileSize.height(), qPrintable(result.tileFormat),
                    archivePath.string().c_str());
        // After the image: velmap takes the block file only when it is not older than the image.
        mkmap::MapWriter::write(mkmap::BlockEncoder::encode(result.map, result.blocks), blocksPath,
                                replace);
        // The summary shows how level 0 was made. Empty result.blocks means the whole map was
        // compressed, and the suggested --size is the tile width times gridSide. Otherwise the
        // tiles' DXT1 blocks were reused, and tilesCompressed counts the tiles that had to be
        // compressed.
        QString how;
        if (result.blocks.empty())
            how = QStringLiteral("compressed (--size %1, the tiles' own size, takes their "
                                 "blocks as they are)")
                      .arg(result.tileSize.width() * mkmap::MapStitcher::gridSide);
        else if (result.tilesCompressed == 0)
            how = QStringLiteral("the tiles' own DXT1 blocks as they are (every tile is DXT1)");
        else
            how = QStringLiteral("the tiles' own DXT1 blocks as they are; %1 tiles not DXT1 "
                                 "compressed")
                      .arg(result.tilesCompressed);
        // The non-DXT1 count is added only for a map compressed as a whole; in the other cases it
        // is already stated.
        if (result.blocks.empty() && result.tilesNotDxt1 > 0)
            how += QStringLiteral("; %1 tiles are not DXT1").arg(result.tilesNotDxt1);
        std::printf("wrote %s: BC1 blocks with every mipmap level, level 0 %s\n",
                    qPrintable(QDir::toNativeSeparators(blocksPath)), qPrintable(how));
        return 0;
    } catch (const mkmap::MapError &error) {
        return fail(error.what());
    } catch (const std::exception &error) {
        return fail(std::string("unexpected failure: ") + error.what());
    }
}
