/*
 * Turns one look at the game's item list into what the proximity cue should play. forDistance maps
 * a distance within the range to ticks or a tone. target picks what to measure to: the route's
 * stop when one is given, otherwise the nearest unlocked candidate. update ties the two together
 * and adds the chime. Between calls it keeps the sorted (kind, number) list of the previous look,
 * so the chime compares two consecutive looks; reset, or a look with no game found, empties that
 * list.
 */
#include "hunt/CueRule.h"

#include "gamelink/Geometry.h"
#include "hunt/Nearest.h"

#include <algorithm>
#include <cmath>

namespace hunt {

namespace {

double distance3d(const gamelink::MapItem &a, const gamelink::MapItem &b)
{
    return gamelink::WorldPoint::of(a).distanceTo(gamelink::WorldPoint::of(b));
}

} // namespace

CueRule::Cue CueRule::forDistance(double distance, double range)
{
    // Written so that NaN falls through to silence.
    if (!(distance >= 0.0 && distance <= range))
        return {};
    // Share lies in [0, 1] because distance was checked against [0, range]. With range 150 and
    // distance 75, share is 0.5, pitch is 1400 - 700 * 0.5 = 1050 Hz, and the interval is 0.15 +
    // 0.85 * 0.5 = 0.575 s.
    const double share = distance / range;
    const double pitch = nearPitch - (nearPitch - farPitch) * share;
    // At distance 3 the result is a tone at 1400 - 700 * 0.02 = 1386 Hz, with interval 0.
    if (distance < toneWithin)
        return {Sound::Tone, 0.0, pitch};
    return {Sound::Ticks, shortestInterval + intervalSpan * share, pitch};
}

std::optional<CueRule::Target> CueRule::target(const std::vector<gamelink::MapItem> &items,
                                               gamelink::KindSet shown,
                                               const gamelink::MapItem *stop)
{
    if (items.empty())
        return std::nullopt;
    const gamelink::MapItem &player = items.front();
    // A route's stop is taken as it is, with no check of its kind, shown kinds or lock.
    if (stop != nullptr)
        return Target{*stop, distance3d(player, *stop)};
    std::optional<Target> nearest;
    // Item 0 is the player, so the loop starts at 1; the strict < keeps the earlier item on a tie.
    for (std::size_t i = 1; i < items.size(); ++i) {
        // A locked one would lead into a city the story keeps closed.
        if (!Nearest::isCandidate(items[i], shown))
            continue;
        const double d = distance3d(player, items[i]);
        if (!nearest || d < nearest->distance)
            nearest = Target{items[i], d};
    }
    return nearest;
}

CueRule::Step CueRule::update(bool found, bool playerKnown,
                              const std::vector<gamelink::MapItem> &items, gamelink::KindSet shown,
                              const gamelink::MapItem *stop)
{
    if (!found) {
        reset();
        return {};
    }
    // Every item but the player goes in, whatever its kind; the shown kinds are applied only when
    // comparing.
    std::vector<std::pair<gamelink::ItemKind, int>> listed;
    listed.reserve(items.size());
    for (std::size_t i = 1; i < items.size(); ++i)
        listed.emplace_back(items[i].kind, items[i].number);
    std::sort(listed.begin(), listed.end());

    bool gone = false;
    // Right after a reset there is nothing to compare with, so the first look never chimes.
    if (m_haveListed) {
        for (const auto &entry : m_listed) {
            // The test uses the kinds shown now, so an item of a kind hidden since the last look
            // does not chime when it leaves the list.
            if (entry.first != gamelink::ItemKind::CJ && shown.contains(entry.first) &&
                !std::binary_search(listed.begin(), listed.end(), entry)) {
                gone = true;
                break;
            }
        }
    }
    // The list is stored even when the player is unknown, so the next look compares with this one.
    m_listed = std::move(listed);
    m_haveListed = true;

    // Without a player there is nothing to measure from: no cue and no chime, though the list was
    // still taken above.
    if (!playerKnown)
        return {};
    Step step;
    step.chime = gone;
    step.target = target(items, shown, stop);
    if (step.target)
        step.cue = forDistance(step.target->distance, m_range);
    return step;
}

void CueRule::reset()
{
    m_listed.clear();
    m_haveListed = false;
}

} // namespace hunt
