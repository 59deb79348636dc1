/*
 * Keeps the visible part of the map square as a centre and scale, and converts map points to
 * pixels of the drawn square and back. Each navigation method only works out a new centre or scale
 * and passes it to setView, which clamps both.
 */
#include "desktop/map/View.h"

#include <algorithm>

namespace desktop {

float clampToRange(float value, float lo, float hi)
{
    if (lo >= value)
        return lo;
    if (value >= hi)
        return hi;
    return value;
}

void View::setView(float x, float y, float s)
{
    m_scale = clampToRange(s, minScale, maxScale);
    // At scale 0.5, h is 0.25: the centre stays within ±0.25, so the visible square never passes
    // the map's edge at ±0.5. At scale 1 the centre is held at 0.
    const float h = 0.5f - 0.5f * m_scale;
    m_centerX = clampToRange(x, -h, h);
    m_centerY = clampToRange(y, -h, h);
}

void View::centerOn(const gamelink::MapItem &item, float factor)
{
    // x is negated to match the stored centre; setView clamps the multiplied scale.
    setView(-toMap(item.x), toMap(item.y), factor * m_scale);
}

void View::step(Step step)
{
    // One percent of the visible edge, so a press moves the same share of the picture at any zoom.
    const float shift = 0.01f * m_scale;
    switch (step) {
    case Step::Left:
        setView(m_centerX + shift, m_centerY, m_scale);
        break;
    case Step::Right:
        setView(m_centerX - shift, m_centerY, m_scale);
        break;
    case Step::Up:
        setView(m_centerX, m_centerY + shift, m_scale);
        break;
    case Step::Down:
        setView(m_centerX, m_centerY - shift, m_scale);
        break;
    case Step::ZoomIn:
        setView(m_centerX, m_centerY, static_cast<float>(0.9 * m_scale));
        break;
    case Step::ZoomOut:
        setView(m_centerX, m_centerY, static_cast<float>(1.1 * m_scale));
        break;
    }
}

void View::pan(int dx, int dy, int size)
{
    const auto edge = static_cast<float>(size);
    setView(m_centerX + static_cast<float>(dx) * m_scale / edge,
            m_centerY + static_cast<float>(dy) * m_scale / edge, m_scale);
}

void View::dragZoom(int dy, int size)
{
    // A third of the edge upwards within one move reaches a factor of zero: the lower limit.
    const auto q = static_cast<float>(size / 3);
    setView(m_centerX, m_centerY, m_scale * (static_cast<float>(dy) / q + 1.0f));
}

void View::wheel(int delta, int size)
{
    // A delta of 120 on a 480 square gives 1 - 120/1920 = 0.9375, so positive deltas zoom in and
    // negative ones zoom out.
    const double factor = 1.0 - static_cast<double>(delta) / (4 * size);
    setView(m_centerX, m_centerY, static_cast<float>(m_scale * factor));
}

QPointF View::mapToPixel(float x, float y, int size) const
{
    // At scale 1 and centre 0, x = -0.5 lands on pixel 0 and x = 0.5 on size.
    return {size * (0.5 + (static_cast<double>(x) + m_centerX) / m_scale),
            size * (0.5 + (static_cast<double>(m_centerY) - y) / m_scale)};
}

QPointF View::pixelToMap(double px, double py, int size) const
{
    return {(px - size * 0.5) / size * m_scale - m_centerX,
            m_centerY - (py - size * 0.5) / size * m_scale};
}

QRect View::squareIn(QSize widget)
{
    const int edge = std::max(0, std::min(widget.width(), widget.height()));
    return {(widget.width() - edge) / 2, (widget.height() - edge) / 2, edge, edge};
}

QPointF View::mapToWidget(float x, float y) const
{
    return mapToPixel(x, y, m_square.width()) + QPointF(m_square.topLeft());
}

QPointF View::widgetToMap(QPointF pixel) const
{
    const QPointF p = pixel - QPointF(m_square.topLeft());
    return pixelToMap(p.x(), p.y(), m_square.width());
}

} // namespace desktop
