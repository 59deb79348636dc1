/*
 * Checks colours in images decoded from the fixture's radar tiles by sampling the centre of each
 * quadrant of a square. The north-west sample must show the marker colour and the other three the
 * tile's colour, each channel within 8. checkCell finds a tile's square in a map stitched 12 cells
 * wide, and checkTile takes a whole single tile. Both return an empty string when everything
 * matches and a readable list of mismatches otherwise.
 */
#include "tests/mkmap/TileCheck.h"

#include "tests/mkmap/FixtureWriter.h"

#include <cstdlib>

namespace fixture {

namespace {

// DXT stores 5 and 6 bits a channel; scaling blends a little at cell borders, never at the
// quadrant centres sampled here.
bool near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 &&
           std::abs(a.blue() - b.blue()) <= 8;
}

std::string text(QColor c)
{
    return "(" + std::to_string(c.red()) + "," + std::to_string(c.green()) + "," +
           std::to_string(c.blue()) + ")";
}

std::string checkArea(const QImage &image, double left, double top, double edge, QColor colour,
                      QColor marker)
{
    struct Probe
    {
        double fx, fy;
        bool isMarker;
        const char *where;
    };
    static constexpr Probe probes[] = {{0.25, 0.25, true, "north-west"},
                                       {0.75, 0.25, false, "north-east"},
                                       {0.25, 0.75, false, "south-west"},
                                       {0.75, 0.75, false, "south-east"}};
    std::string problems;
    for (const Probe &p : probes) {
        // Probes sit at a quarter and three quarters of the edge, truncated to whole pixels. For
        // edge 100 at left 300, the west probes fall on x 325 and the east ones on x 375.
        const int x = int(left + p.fx * edge);
        const int y = int(top + p.fy * edge);
        const QColor seen = image.pixelColor(x, y);
        const QColor wanted = p.isMarker ? marker : colour;
        if (!near(seen, wanted))
            problems +=
                std::string(p.where) + " shows " + text(seen) + " not " + text(wanted) + "; ";
    }
    return problems;
}

} // namespace

std::string checkCell(const QImage &map, int index)
{
    // Example: index 27 in a 1200-pixel-wide map gives cell 100, column 27 % 12 = 3 and row 27 /
    // 12 = 2, so the square starts at (300, 200). Rows reuse the width-derived cell size, so cells
    // are taken as square.
    const double cell = map.width() / 12.0;
    const std::string problems =
        checkArea(map, (index % 12) * cell, (index / 12) * cell, cell,
                  FixtureWriter::tileColour(index), FixtureWriter::markerColour());
    // The cell index is added only when something differs, so an empty result still means the cell
    // matched.
    return problems.empty() ? problems : "cell " + std::to_string(index) + ": " + problems;
}

std::string checkTile(const QImage &tile, QColor colour, QColor marker)
{
    // Uses the width as the edge on both axes, so the tile is taken as square.
    return checkArea(tile, 0, 0, tile.width(), colour, marker);
}

} // namespace fixture
