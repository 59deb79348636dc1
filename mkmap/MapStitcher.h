#pragma once

#include <QImage>
#include <QString>
#include <cstdint>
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
    // A tile's BC1 blocks as the game stores them, edge x edge pixels, rows of blocks from the
    // top: they go into the block file's level 0 as they are when the map has the tiles' size.
    void placeBlocks(int index, std::vector<std::uint8_t> blocks, int edge);
    bool isComplete() const;
    // The edge of a cell: the largest tile's. The map at cellEdge() * gridSide is the game's own.
    int cellEdge() const;
    // The grid at the largest tile's resolution, every tile scaled into its cell, then scaled to
    // edge x edge. Opaque: the map view draws without blending.
    QImage stitch(int edge) const;
    // Level 0 of the block file for a map stitched at the game's own size (empty at any other):
    // each tile's own blocks where it has them at the cell's size, else its cell of the map
    // compressed. *compressed counts the tiles compressed.
    std::vector<std::uint8_t> stitchBlocks(const QImage &map, int *compressed) const;

private:
    std::vector<QImage> m_tiles = std::vector<QImage>(tileCount);
    std::vector<std::vector<std::uint8_t>> m_blocks =
        std::vector<std::vector<std::uint8_t>>(tileCount);
    std::vector<int> m_blockEdges = std::vector<int>(tileCount, 0);
};

} // namespace mkmap
