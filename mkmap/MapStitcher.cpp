/*
 * Collects decoded tiles, and optionally their raw BC1 blocks, by index, then assembles them.
 * stitch draws every tile into a square grid of cells as large as the largest tile, then scales
 * the grid to the requested edge. stitchBlocks builds the block file's level 0 by copying each
 * tile's blocks into place or compressing its cell of the map. Tiles must be placed before either
 * call; unplaced tiles leave black cells.
 */
#include "mkmap/MapStitcher.h"

#include "mapblocks/BlockFile.h"
#include "mkmap/BlockEncoder.h"

#include <QPainter>
#include <algorithm>

namespace mkmap {

QString MapStitcher::tileName(int index)
{
    return QStringLiteral("radar%1.txd").arg(index, 2, 10, QLatin1Char('0'));
}

void MapStitcher::place(int index, const QImage &tile)
{
    m_tiles.at(std::size_t(index)) = tile;
}

void MapStitcher::placeBlocks(int index, std::vector<std::uint8_t> blocks, int edge)
{
    m_blocks.at(std::size_t(index)) = std::move(blocks);
    m_blockEdges.at(std::size_t(index)) = edge;
}

int MapStitcher::cellEdge() const
{
    // Starting at 1 gives a 1-pixel cell, not a zero one, when no tile has been placed.
    int cell = 1;
    for (const QImage &tile : m_tiles)
        cell = std::max({cell, tile.width(), tile.height()});
    return cell;
}

std::vector<std::uint8_t> MapStitcher::stitchBlocks(const QImage &map, int *compressed) const
{
    const int cell = cellEdge();
    if (compressed)
        *compressed = 0;
    // Blocks cover 4 x 4 pixels, so a cell must be a multiple of 4 to be cut on block edges, and
    // only a square map at exactly the grid's size lines up with the tiles.
    if (cell % 4 != 0 || map.width() != cell * gridSide || map.height() != map.width())
        return {};
    const std::size_t cellBlocks = std::size_t(cell / 4);
    const std::size_t rowBytes = cellBlocks * mapblocks::BlockFile::blockBytes;
    const std::size_t mapRowBytes = rowBytes * gridSide;
    std::vector<std::uint8_t> level(mapblocks::BlockFile::blocksBytes(map.width(), map.height()));
    for (int i = 0; i < tileCount; ++i) {
        const std::size_t column = std::size_t(i % gridSide), row = std::size_t(i / gridSide);
        std::vector<std::uint8_t> own = m_blocks[std::size_t(i)];
        // A tile's own blocks are kept only when they were placed at the cell's edge and hold at
        // least a cell's worth of bytes; otherwise its cell is cut from the map and compressed.
        if (m_blockEdges[std::size_t(i)] != cell || own.size() < rowBytes * cellBlocks) {
            own = BlockEncoder::compress(map.copy(int(column) * cell, int(row) * cell, cell, cell));
            if (compressed)
                ++*compressed;
        }
        // Block row r of a cell lands in map block row row * cellBlocks + r, column * rowBytes
        // bytes in; with 64 blocks a side, tile 13 (row 1, column 1) puts its row 0 in map row 64,
        // one tile's width across.
        for (std::size_t r = 0; r < cellBlocks; ++r)
            std::copy_n(own.begin() + std::ptrdiff_t(r * rowBytes), rowBytes,
                        level.begin() + std::ptrdiff_t((row * cellBlocks + r) * mapRowBytes +
                                                       column * rowBytes));
    }
    return level;
}

bool MapStitcher::isComplete() const
{
    return std::none_of(m_tiles.begin(), m_tiles.end(),
                        [](const QImage &tile) { return tile.isNull(); });
}

QImage MapStitcher::stitch(int edge) const
{
    const int cell = cellEdge();
    QImage grid(cell * gridSide, cell * gridSide, QImage::Format_RGB32);
    grid.fill(Qt::black);
    {
        QPainter painter(&grid);
        // Source mode replaces the cell's pixels instead of blending them over the black fill.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (int i = 0; i < tileCount; ++i) {
            const QImage &tile = m_tiles[std::size_t(i)];
            if (tile.isNull())
                continue;
            // Alpha goes first, so that scaling keeps the colour of transparent texels.
            QImage opaque = tile.convertToFormat(QImage::Format_RGB32);
            if (opaque.size() != QSize(cell, cell))
                opaque = opaque.scaled(cell, cell, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            painter.drawImage(QPoint((i % gridSide) * cell, (i / gridSide) * cell), opaque);
        }
    }
    if (grid.width() == edge)
        return grid;
    return grid.scaled(edge, edge, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace mkmap
