#pragma once

#include "gamelink/MapItem.h"

#include <cmath>
#include <numbers>
#include <optional>

namespace hunt {

// Where the proximity cue's target lies from where the camera looks, as the sound tells it: a
// pan from left to right, a lower pitch behind (panning alone can't tell front from back), and a
// brighter tick when the player heads straight for it. Plain rules; the sound is made elsewhere.
class CueDirection
{
public:
    // Beyond this angle either way the target is behind, as the best beacons draw their zones.
    static constexpr double behindBeyond = 125.0; // degrees
    // A fifth lower behind.
    static constexpr double behindPitch = 2.0 / 3.0;
    static constexpr double defaultOnAxis = 15.0; // degrees either way
    static constexpr double minOnAxis = 5.0;
    static constexpr double maxOnAxis = 45.0;
    // On course each tick gets a partial an octave up, at this share of the tick's amplitude.
    static constexpr double partialShare = 0.5;
    // A change of the gains is spread over this long, so that neither a turn nor a new tone
    // clicks.
    static constexpr double rampSeconds = 0.02;

    struct Direction
    {
        // Constant-power stereo: left² + right² = 1.
        double left = std::numbers::sqrt2 / 2.0;
        double right = std::numbers::sqrt2 / 2.0;
        bool behind = false;
        bool onCourse = false;
        // The target's angle from the view, 0 ahead, positive to the right, in (-180, 180];
        // empty without a view, and then the sound is centred as it always was.
        std::optional<double> angle;

        // What the ticks' pitch is multiplied by.
        double pitchFactor() const { return behind ? behindPitch : 1.0; }
        friend bool operator==(const Direction &, const Direction &) = default;
    };

    static bool isValidOnAxis(double degrees)
    {
        return degrees >= minOnAxis && degrees <= maxOnAxis;
    }
    // The angle in (-180, 180].
    static double normalised(double degrees);
    // The compass bearing from one point to another (0 north = +y, 90 east = +x), or none when
    // they stand on one spot.
    static std::optional<double> bearing(const gamelink::MapItem &from,
                                         const gamelink::MapItem &to);

    // onAxis must satisfy isValidOnAxis.
    explicit CueDirection(double onAxis = defaultOnAxis) : m_onAxis(onAxis) {}
    double onAxis() const { return m_onAxis; }

    // The direction of an angle from the view; none gives the centred sound.
    Direction forAngle(std::optional<double> angle) const;
    // From the player to the target, with the camera looking along view (a compass bearing).
    Direction between(const gamelink::MapItem &player, const gamelink::MapItem &target,
                      std::optional<double> view) const;

private:
    double m_onAxis;
};

} // namespace hunt
