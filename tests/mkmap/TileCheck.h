#pragma once

#include <QColor>
#include <QImage>
#include <string>

namespace fixture {

// Empty if the cell of tile index in a stitched map shows the tile's colour with its marker in
// the north-west quadrant; otherwise what differs.
std::string checkCell(const QImage &map, int index);
// Same for a single decoded tile.
std::string checkTile(const QImage &tile, QColor colour, QColor marker);

} // namespace fixture
