/*
 * Turns placement names into places and back through one table, and turns a place into the
 * overlay's square window on a screen rectangle. Each place puts the square at the margin from the
 * screen's edges, or centres it along an edge. The HUD rectangles come from fractional shares of
 * the screen, so they scale with any resolution.
 */
#include "desktop/overlay/OverlayPlacement.h"

#include <cmath>

namespace desktop {

namespace {

struct Named
{
    OverlayPlacement::Place place;
    const char *name;
};

// names() lists the places in this table's order; named() and name() scan it, giving nullopt or an
// empty string for what it lacks.
constexpr std::array<Named, 8> places{{
    {OverlayPlacement::Place::TopLeft, "top-left"},
    {OverlayPlacement::Place::Top, "top"},
    {OverlayPlacement::Place::TopRight, "top-right"},
    {OverlayPlacement::Place::Right, "right"},
    {OverlayPlacement::Place::BottomRight, "bottom-right"},
    {OverlayPlacement::Place::Bottom, "bottom"},
    {OverlayPlacement::Place::BottomLeft, "bottom-left"},
    {OverlayPlacement::Place::Left, "left"},
}};

// Shares of the screen's width and height: left, top, right, bottom.
QRect share(const QRect &screen, double left, double top, double right, double bottom)
{
    const auto x = [&](double s) { return screen.left() + int(std::lround(s * screen.width())); };
    const auto y = [&](double s) { return screen.top() + int(std::lround(s * screen.height())); };
    // QRect's bottom-right point is inclusive, so one is taken off: shares 0.0 to 0.27 of a
    // 1000-pixel width starting at 0 span x 0 to 269.
    return QRect(QPoint(x(left), y(top)), QPoint(x(right) - 1, y(bottom) - 1));
}

} // namespace

std::optional<OverlayPlacement::Place> OverlayPlacement::named(const QString &name)
{
    for (const Named &n : places)
        if (name == QLatin1String(n.name))
            return n.place;
    return std::nullopt;
}

QString OverlayPlacement::name(Place place)
{
    for (const Named &n : places)
        if (n.place == place)
            return QLatin1String(n.name);
    return {};
}

QStringList OverlayPlacement::names()
{
    QStringList all;
    for (const Named &n : places)
        all << QLatin1String(n.name);
    return all;
}

QRect OverlayPlacement::rect(Place place, const QRect &screen, int size, int margin)
{
    const int left = screen.left() + margin;
    // right() is inclusive, so right() + 1 is the edge: a 1920-wide screen at 0, with size 256 and
    // margin 24, gives 1640.
    const int right = screen.right() + 1 - margin - size;
    const int middleX = screen.left() + (screen.width() - size) / 2;
    const int top = screen.top() + margin;
    const int bottom = screen.bottom() + 1 - margin - size;
    const int middleY = screen.top() + (screen.height() - size) / 2;
    QPoint at;
    switch (place) {
    case Place::TopLeft:
        at = {left, top};
        break;
    case Place::Top:
        at = {middleX, top};
        break;
    case Place::TopRight:
        at = {right, top};
        break;
    case Place::Right:
        at = {right, middleY};
        break;
    case Place::BottomRight:
        at = {right, bottom};
        break;
    case Place::Bottom:
        at = {middleX, bottom};
        break;
    case Place::BottomLeft:
        at = {left, bottom};
        break;
    case Place::Left:
        at = {left, middleY};
        break;
    }
    return QRect(at, QSize(size, size));
}

std::array<QRect, 2> OverlayPlacement::hud(const QRect &screen)
{
    return {share(screen, 0.0, 0.68, 0.27, 1.0), share(screen, 0.6, 0.0, 1.0, 0.32)};
}

} // namespace desktop
