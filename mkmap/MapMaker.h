#pragma once

#include "mkmap/ImgArchive.h"

#include <QImage>
#include <QString>
#include <functional>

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
    };
    // Called before each tile with its index and name.
    using Progress = std::function<void(int index, const QString &tileName)>;

    // Throws MapError naming the first tile that is missing or cannot be decoded.
    static Result make(const ImgArchive &archive, int edge, const Progress &progress = {});
};

} // namespace mkmap
