#pragma once

#include "gamelink/KindSet.h"
#include "gamelink/MapItem.h"

#include <optional>
#include <utility>
#include <vector>

namespace hunt {

// The proximity cue, a "metal detector" for the next collectible: silent beyond the range, ticks
// that quicken and rise in pitch as the player gets near, a steady tone when he is on it, and a
// two-note chime when something he hunts for leaves the list. Plain rules; the sound is made
// elsewhere.
class CueRule
{
public:
    static constexpr double defaultRange = 150.0; // world units
    static constexpr double minRange = 20.0;
    static constexpr double maxRange = 1000.0;
    // Closer than this the ticks would run together: a tone instead.
    static constexpr double toneWithin = 5.0;
    static constexpr double shortestInterval = 0.15; // seconds, at distance 0
    static constexpr double intervalSpan = 0.85;     // added at the full range
    static constexpr double nearPitch = 1400.0;      // Hz at distance 0
    static constexpr double farPitch = 700.0;        // Hz at the full range

    enum class Sound { Silent, Ticks, Tone };

    struct Cue
    {
        Sound sound = Sound::Silent;
        double intervalSeconds = 0.0; // between tick starts; ticks only
        double pitchHz = 0.0;         // ticks and tone

        friend bool operator==(const Cue &, const Cue &) = default;
    };

    struct Target
    {
        gamelink::MapItem item;
        double distance = 0.0; // world units, in three dimensions
    };

    // What one look at the game says to play.
    struct Step
    {
        Cue cue;
        std::optional<Target> target; // what the cue measures to, also beyond the range
        bool chime = false;
    };

    static bool isValidRange(double range) { return range >= minRange && range <= maxRange; }
    // A distance that is not a number is no distance: silence.
    static Cue forDistance(double distance, double range);
    // The nearest collectible of the shown kinds that is not locked, or the given stop when a
    // route leads; none without a player to measure from.
    static std::optional<Target> target(const std::vector<gamelink::MapItem> &items,
                                        gamelink::KindSet shown,
                                        const gamelink::MapItem *stop = nullptr);

    // range must satisfy isValidRange.
    explicit CueRule(double range = defaultRange) : m_range(range) {}
    double range() const { return m_range; }

    // One look: found and playerKnown as the link's refresh left them, items its list with the
    // player first. A collectible of a shown kind that was listed at the previous look of the
    // same game and is gone now sounds the chime; a game that went away forgets its list, so
    // neither that nor the list of the next game chimes.
    Step update(bool found, bool playerKnown, const std::vector<gamelink::MapItem> &items,
                gamelink::KindSet shown, const gamelink::MapItem *stop = nullptr);
    // Forgets the list, as when the cue is turned off.
    void reset();

private:
    double m_range;
    // (kind, number) of every collectible of the previous look, sorted.
    std::vector<std::pair<gamelink::ItemKind, int>> m_listed;
    bool m_haveListed = false;
};

} // namespace hunt
