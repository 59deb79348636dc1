#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <cstdint>
#include <vector>

namespace mkmap {

// Makes the map's block file (mapblocks::BlockFile): every level BC1-compressed with libsquish,
// but for a level 0 handed over as blocks, which goes in as it is.
class BlockEncoder
{
public:
    // The BC1 blocks of an image, rows of blocks from the top down.
    static std::vector<std::uint8_t> compress(const QImage &image);
    // The whole file for the map: level0 its blocks, or empty to compress them from the map; the
    // levels below, each half the one before, from the map scaled down.
    static QByteArray encode(const QImage &map, const std::vector<std::uint8_t> &level0 = {});
    // Beside the map image, under its name: images/map.png -> images/map.dds.
    static QString pathBeside(const QString &mapPath);
};

} // namespace mkmap
