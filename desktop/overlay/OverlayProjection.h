#pragma once

#include "gamelink/KindSet.h"
#include "gamelink/MapItem.h"

#include <QPointF>
#include <cstddef>
#include <optional>
#include <vector>

namespace desktop {

// The minimap's rule: world points around CJ to the overlay's pixels, turned so that the camera's
// view points up as the game's radar turns, and what lies beyond the disc's edge brought in to
// its rim.
class OverlayProjection
{
public:
    // The window's edge in pixels at scale 1, and the world units across it.
    static constexpr int defaultSize = 256;
    static constexpr int minSize = 128;
    static constexpr int maxSize = 1024;
    // What is near: a street or two either way, where the hunt is done on foot.
    static constexpr double defaultRange = 200.0;
    static constexpr double minRange = 100.0;
    static constexpr double maxRange = 2000.0;
    // Beyond the disc only the nearest few get an arrow (those about the same way share one):
    // a rim full of them would point everywhere and so nowhere.
    static constexpr std::size_t rimArrows = 24;

    static bool isValidSize(int size) { return size >= minSize && size <= maxSize; }
    static bool isValidRange(double range) { return range >= minRange && range <= maxRange; }

    // size: the disc's diameter in pixels; range: the world units it spans; view: the camera's
    // compass bearing; (x, y): CJ, world units, at the centre.
    OverlayProjection(double size, double range, std::optional<double> view, double x, double y);

    // Without a view read, north is up.
    bool northUp() const { return !m_view.has_value(); }
    // The compass bearing that points up.
    double up() const { return m_view.value_or(0.0); }
    double radius() const { return m_size / 2; }
    QPointF centre() const { return {m_size / 2, m_size / 2}; }
    // Pixels per world unit.
    double scale() const { return m_size / m_range; }

    // A world point as a pixel, y down from the top-left corner; beyond the disc too.
    QPointF toPixel(double x, double y) const;
    // A compass bearing as an angle on the overlay, degrees clockwise from up, in [0, 360).
    double screenAngle(double bearing) const;

    struct Mark
    {
        // Into the item list.
        std::size_t index = 0;
        QPointF at;
        bool onRim = false;
        // Toward the item, degrees clockwise from up.
        double angle = 0.0;
        friend bool operator==(const Mark &, const Mark &) = default;
    };
    // The items to draw, in list order: those whose place lies within inset of the edge where
    // they are; of those beyond, the nearest rimArrows and the route's next stop (an index into
    // items) at inset from the edge in their direction. items is the link's list, the player
    // first, who is never marked; shownKinds the kinds shown. A locked item is marked
    // only within the disc: no arrow leads to what the game does not let him collect yet.
    std::vector<Mark> marks(const std::vector<gamelink::MapItem> &items,
                            gamelink::KindSet shownKinds, std::optional<std::size_t> nextStop,
                            double inset) const;

private:
    double m_size;
    double m_range;
    std::optional<double> m_view;
    double m_x;
    double m_y;
    double m_cos;
    double m_sin;
};

} // namespace desktop
