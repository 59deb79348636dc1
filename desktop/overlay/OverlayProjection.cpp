#include "desktop/overlay/OverlayProjection.h"

#include "gamelink/Geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace desktop {

namespace {

double normalized(double angle)
{
    const double a = std::fmod(angle, 360.0);
    return a < 0 ? a + 360.0 : a;
}

} // namespace

OverlayProjection::OverlayProjection(double size, double range, std::optional<double> view,
                                     double x, double y)
    : m_size(size), m_range(range), m_view(view), m_x(x), m_y(y),
      m_cos(gamelink::Geometry::north(up())), m_sin(gamelink::Geometry::east(up()))
{
}

QPointF OverlayProjection::toPixel(double x, double y) const
{
    // East is +x and north +y in the world; on the overlay right is +x and down +y. The view's
    // bearing turns to straight up, so everything turns the other way by as much.
    const double dx = x - m_x;
    const double dy = y - m_y;
    const double right = dx * m_cos - dy * m_sin;
    const double ahead = dx * m_sin + dy * m_cos;
    return {m_size / 2 + right * scale(), m_size / 2 - ahead * scale()};
}

double OverlayProjection::screenAngle(double bearing) const
{
    return normalized(bearing - up());
}

std::vector<OverlayProjection::Mark>
OverlayProjection::marks(const std::vector<gamelink::MapItem> &items, gamelink::KindSet shownKinds,
                         std::optional<std::size_t> nextStop, double inset) const
{
    std::vector<Mark> inside;
    struct Beyond
    {
        Mark mark;
        double distance;
    };
    std::vector<Beyond> beyond;
    const double reach = std::max(0.0, radius() - inset);
    const QPointF c = centre();
    for (std::size_t i = 1; i < items.size(); ++i) {
        const gamelink::MapItem &item = items[i];
        if (!shownKinds.contains(item.kind))
            continue;
        const gamelink::WorldPoint at = gamelink::WorldPoint::of(item);
        const QPointF p = toPixel(at.x, at.y);
        const double dx = p.x() - c.x();
        const double dy = p.y() - c.y();
        const double distance = std::hypot(dx, dy);
        // Pixels grow downward: up the screen is the bearing's north.
        const double angle = gamelink::Geometry::bearing(dx, -dy).value_or(0.0);
        if (distance <= reach) {
            inside.push_back({i, p, false, angle});
            continue;
        }
        if (item.locked)
            continue;
        const QPointF rim(c.x() + dx / distance * reach, c.y() + dy / distance * reach);
        beyond.push_back({{i, rim, true, angle}, distance});
    }
    // The nearest first; the next stop is kept wherever it falls in that order.
    std::stable_sort(beyond.begin(), beyond.end(),
                     [](const Beyond &a, const Beyond &b) { return a.distance < b.distance; });
    std::vector<Mark> shown = std::move(inside);
    for (std::size_t k = 0; k < beyond.size(); ++k) {
        if (k < rimArrows || beyond[k].mark.index == nextStop)
            shown.push_back(beyond[k].mark);
    }
    std::sort(shown.begin(), shown.end(),
              [](const Mark &a, const Mark &b) { return a.index < b.index; });
    return shown;
}

} // namespace desktop
