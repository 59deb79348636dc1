#pragma once

#include <QImage>

// Draws the neutral map of the world square from -3000 to 3000 on both axes: rough land and sea,
// a labelled grid every 500 world units and the names of the regions. North (+y) is at the top,
// -x at the left.
class MapPainter
{
public:
    static QImage drawMap(int edge);
};
