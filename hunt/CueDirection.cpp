/*
 * Maps the bearing to a target, taken relative to the player's view, to left and right values, a
 * behind flag and an on-course flag.
 */
#include "hunt/CueDirection.h"

#include "gamelink/Geometry.h"

namespace hunt {

double CueDirection::normalised(double degrees)
{
    // fmod keeps the sign of degrees, so the result is then moved into (-180, 180]; e.g. 540 gives
    // 180 and -190 gives 170.
    double angle = std::fmod(degrees, 360.0);
    if (angle <= -180.0)
        angle += 360.0;
    else if (angle > 180.0)
        angle -= 360.0;
    return angle;
}

std::optional<double> CueDirection::bearing(const gamelink::MapItem &from,
                                            const gamelink::MapItem &to)
{
    return gamelink::Geometry::bearing(gamelink::WorldPoint::of(from),
                                       gamelink::WorldPoint::of(to));
}

CueDirection::Direction CueDirection::forAngle(std::optional<double> angle) const
{
    Direction direction;
    if (!angle || !std::isfinite(*angle))
        return direction;
    const double theta = normalised(*angle);
    const double pan = gamelink::Geometry::east(theta);
    // The two values trace a quarter circle: a pan of -1 gives left 1 and right 0, a pan of 0
    // gives both about 0.707, and a pan of 1 gives left 0 and right 1.
    direction.left = std::cos((pan + 1.0) * std::numbers::pi / 4.0);
    direction.right = std::sin((pan + 1.0) * std::numbers::pi / 4.0);
    direction.behind = std::abs(theta) > behindBeyond;
    direction.onCourse = std::abs(theta) <= m_onAxis;
    direction.angle = theta;
    return direction;
}

CueDirection::Direction CueDirection::between(const gamelink::MapItem &player,
                                              const gamelink::MapItem &target,
                                              std::optional<double> view) const
{
    // No view, a non-finite one or no bearing gives a default Direction.
    if (!view || !std::isfinite(*view))
        return {};
    const std::optional<double> toTarget = bearing(player, target);
    if (!toTarget)
        return {};
    return forAngle(*toTarget - *view);
}

} // namespace hunt
