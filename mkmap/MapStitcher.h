#pragma once

#include <QImage>
#include <QString>
#include <vector>

namespace mkmap {

// Lays the 144 radar tiles out as a 12 x 12 grid: tile 0 at the north-west (top-left) corner, row
// by row from north to south, west to east in each row. Each tile covers 500 x 500 world units, so
// the grid is the world square from -3000 to 3000.
class MapStitcher
{
public:
    static constexpr int gridSide = 12;
    static constexpr int tileCount = gridSide * gridSide;

    // "radar00.txd" ... "radar143.txd".
    static QString tileName(int index);

    void place(int index, const QImage &tile);
    bool isComplete() const;
    // The grid at the largest tile's resolution, every tile scaled into its cell, then scaled to
    // edge x edge. Opaque: the map view draws without blending.
    QImage stitch(int edge) const;

private:
    std::vector<QImage> m_tiles = std::vector<QImage>(tileCount);
};

} // namespace mkmap
