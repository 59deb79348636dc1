#pragma once

#include "mkmap/ImgArchive.h"

#include <QImage>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace mkmap {

// Builds the map from the radar tiles of a game archive.
class MapMaker
{
public:
    struct Result
    {
        QImage map;
        QSize tileSize;     // of radar00
        QString tileFormat; // of radar00, e.g. "DXT1"
        // The block file's level 0 when the map has the game's own size (the tiles' size times
        // the grid's side), else empty; the tiles compressed for it, as they were not DXT1.
        std::vector<std::uint8_t> blocks;
        int tilesCompressed = 0;
        // Tiles stored in any other way than DXT1.
        int tilesNotDxt1 = 0;
    };
    // Called before each tile with its index and name.
    using Progress = std::function<void(int index, const QString &tileName)>;

    // Throws MapError naming the first tile that is missing or cannot be decoded.
    static Result make(const ImgArchive &archive, int edge, const Progress &progress = {});
};

} // namespace mkmap
