#pragma once

#include <QRect>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace desktop {

// Where on the screen the overlay sits: a corner or the middle of an edge, at a margin from the
// screen's edges. The default keeps it off the game's HUD, which fills the top-right corner (the
// clock, the weapon, health, armour, money, the wanted stars) and the bottom-left (the radar).
class OverlayPlacement
{
public:
    enum class Place { TopLeft, Top, TopRight, Right, BottomRight, Bottom, BottomLeft, Left };
    static constexpr Place defaultPlace = Place::Left;

    // "top-left", "top", "top-right", "right", "bottom-right", "bottom", "bottom-left", "left".
    static std::optional<Place> named(const QString &name);
    static QString name(Place place);
    static QStringList names();

    // The overlay's window of edge size on the screen's rectangle.
    static QRect rect(Place place, const QRect &screen, int size, int margin);

    // The game's HUD in its two corners: the radar bottom-left, the rest top-right. The game
    // lays its HUD out on a 640 x 448 canvas stretched over the whole screen, so each block keeps
    // its share of the screen at every resolution; these shares hold them with room to spare.
    static std::array<QRect, 2> hud(const QRect &screen);
};

} // namespace desktop
