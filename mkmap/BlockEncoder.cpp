/*
 * Builds the block file for a map image. compress converts any image to RGBA and has libsquish
 * encode it as BC1. encode writes the header, then level 0, then each smaller level compressed
 * from a smooth downscale of the level before. Level 0 is the caller's blocks when they fill it
 * exactly, else the map compressed. Every level's size and offset comes from
 * mapblocks::BlockFile::levels, and the file is appended in that table's order.
 */
#include "mkmap/BlockEncoder.h"

#include "mapblocks/BlockFile.h"

#include <QFileInfo>
#include <squish.h>

namespace mkmap {

namespace {

// Cluster fit: range fit is some 20 times faster but bands smooth gradients, such as the sea's.
constexpr int squishFlags = squish::kDxt1 | squish::kColourClusterFit;

void append(QByteArray &bytes, const std::vector<std::uint8_t> &more)
{
    bytes.append(reinterpret_cast<const char *>(more.data()), qsizetype(more.size()));
}

} // namespace

std::vector<std::uint8_t> BlockEncoder::compress(const QImage &image)
{
    // RGBA8888 gives squish four bytes per pixel in R, G, B, A order; bytesPerLine is passed
    // because Qt may pad rows.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    std::vector<std::uint8_t> blocks(
        mapblocks::BlockFile::blocksBytes(rgba.width(), rgba.height()));
    squish::CompressImage(rgba.constBits(), rgba.width(), rgba.height(), int(rgba.bytesPerLine()),
                          blocks.data(), squishFlags);
    return blocks;
}

QByteArray BlockEncoder::encode(const QImage &map, const std::vector<std::uint8_t> &level0)
{
    const std::vector<mapblocks::BlockLevel> levels =
        mapblocks::BlockFile::levels(map.width(), map.height());
    QByteArray file;
    // The last level's offset plus its size is taken as the file's length, so the appends below
    // need no reallocation.
    file.reserve(qsizetype(levels.back().offset + levels.back().size));
    append(file, mapblocks::BlockFile::header(map.width(), map.height()));
    // A level0 of any other size, empty included, is ignored and level 0 is compressed from the
    // map instead.
    append(file, level0.size() == levels.front().size ? level0 : compress(map));
    // Each level from the one above, as the PNG's mipmaps are made where velmap loads it.
    QImage level = map.convertToFormat(QImage::Format_RGB32);
    for (std::size_t i = 1; i < levels.size(); ++i) {
        level = level.scaled(levels[i].width, levels[i].height, Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation);
        append(file, compress(level));
    }
    return file;
}

QString BlockEncoder::pathBeside(const QString &mapPath)
{
    const QFileInfo info(mapPath);
    const QString stem =
        info.suffix().isEmpty() ? mapPath : mapPath.left(mapPath.size() - info.suffix().size() - 1);
    return stem + QStringLiteral(".dds");
}

} // namespace mkmap
