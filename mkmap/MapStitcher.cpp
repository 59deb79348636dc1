#include "mkmap/MapStitcher.h"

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

bool MapStitcher::isComplete() const
{
    return std::none_of(m_tiles.begin(), m_tiles.end(),
                        [](const QImage &tile) { return tile.isNull(); });
}

QImage MapStitcher::stitch(int edge) const
{
    int cell = 1;
    for (const QImage &tile : m_tiles)
        cell = std::max({cell, tile.width(), tile.height()});
    QImage grid(cell * gridSide, cell * gridSide, QImage::Format_RGB32);
    grid.fill(Qt::black);
    {
        QPainter painter(&grid);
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
