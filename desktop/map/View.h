#pragma once

#include "gamelink/MapEdge.h"
#include "gamelink/MapItem.h"

#include <QPointF>
#include <QRect>
#include <QSize>

namespace desktop {

// The low bound is tested first, so a NaN value fails both tests and comes back unchanged.
float clampToRange(float value, float lo, float hi);

// Which part of the map square is visible: the centre (x stored negated) and the edge of the
// visible square in map units. Every change goes through setView, so the visible square never
// leaves the map. The widget shows it in a square of pixels whose edge the pixel rules scale
// with: icons, the pick limit and the arrow step are map units, so a bigger square shows them
// bigger, and a drag measures in the square's pixels.
class View
{
public:
    static constexpr float minScale = 0.05f;
    static constexpr float maxScale = 1.0f;

    enum class Step { Left, Right, Up, Down, ZoomIn, ZoomOut };

    // World units as map units: the one place the map's square meets the game's world.
    static constexpr float toMap(float world) { return world / gamelink::worldPerMap; }
    static constexpr float toWorld(float map) { return map * gamelink::worldPerMap; }

    float centerX() const { return m_centerX; }
    float centerY() const { return m_centerY; }
    float scale() const { return m_scale; }

    void setView(float x, float y, float s);
    // Centres on the item and multiplies the scale by factor.
    void centerOn(const gamelink::MapItem &item, float factor);
    void step(Step step);

    // Mouse navigation; pixel differences and the square's edge only.
    void pan(int dx, int dy, int size);
    void dragZoom(int dy, int size);
    void wheel(int delta, int size);

    // Pixels of a square of the given edge at the origin (y down) of a map point, and back.
    QPointF mapToPixel(float x, float y, int size) const;
    QPointF pixelToMap(double px, double py, int size) const;

    // The largest square that fits the widget, centred; the rest shows the grid colour.
    static QRect squareIn(QSize widget);
    // Where the map is drawn, in widget pixels; at first a 512 square at the origin.
    QRect square() const { return m_square; }
    void setSquare(QRect square) { m_square = square; }
    // Widget pixels of a map point through the square, and back.
    QPointF mapToWidget(float x, float y) const;
    QPointF widgetToMap(QPointF pixel) const;

private:
    QRect m_square{0, 0, 512, 512};
    float m_centerX = 0.0f;
    float m_centerY = 0.0f;
    float m_scale = 1.0f;
};

} // namespace desktop
