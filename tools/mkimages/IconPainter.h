#pragma once

#include "gamelink/ItemKind.h"

#include <QImage>

// Draws the map's item icons and the application icon. The map draws icons as small quads without
// blending, so every icon is fully opaque and reads as a whole square: a coloured disc on a dark
// rim with a white or dark symbol.
class IconPainter
{
public:
    static QImage drawIcon(gamelink::ItemKind kind, int edge);
    static QImage drawAppIcon(int edge);
};
