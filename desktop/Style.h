#pragma once

#include <QColor>
#include <cstddef>

namespace desktop {

// The colours and sizes the faces share (the map, the overlay, and velmap-serve's page, whose
// script names the same values), so that they look alike and a change reaches all of them: lines
// and marks that stand apart from every kind's colour and show on the pale neutral map as on a
// real one.
namespace style {

// The trail is charcoal and the route cyan: white was the oysters' and magenta the tags'.
inline const QColor trail(0x24, 0x27, 0x2e);
inline const QColor route(0x00, 0xd0, 0xd0);
// How much of the route's colour the rest of the hunt keeps, beyond the strong legs.
constexpr double fadedRoute = 0.45;
// The legs ahead of CJ drawn strong, on the map and on the overlay.
constexpr std::size_t strongLegs = 5;
// Under the route's strong legs and around the rings, so that they show on pale ground too.
inline const QColor casing(0x1b, 0x23, 0x30);
// The ring on what N, a pick or the route's next stop names.
inline const QColor namedRing(0xff, 0xff, 0xff);
// The camera's wedge and CJ's pointer: white with a dark edge, which shows on every ground.
inline const QColor wedgeFill(0xff, 0xff, 0xff, 0x60);
inline const QColor wedgeEdge(0x1b, 0x23, 0x30, 0xb0);
inline const QColor pointer(0xff, 0xff, 0xff);
// Around the map and under it while it is decoded: its grid lines' calm neutral.
inline const QColor ground(0x4c, 0x55, 0x60);

// Half an icon's edge on the map, in map units at the whole-map scale.
constexpr float iconHalf = 0.015f;
// CJ is drawn half as large again as an item, last, above everything, as the game's radar
// draws the player.
constexpr float playerScale = 1.5f;

// The overlay's map, magnified many times, fades toward its ground down to this share, so that
// its letters don't smear over the icons.
constexpr double faintestMap = 0.35;

} // namespace style

} // namespace desktop
