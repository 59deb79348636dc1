/*
 * Reduces a snapshot and the map state to what a drawn picture depends on, so that two of them can
 * be compared to decide whether live view must redraw. of copies the game's status, the player in
 * window pixels, the other items, a short digest of the trail, the rounded bearings, the flags,
 * the drawn choices and the view. differsFrom compares a fresh one with the one kept after the
 * last draw.
 */
#include "desktop/map/ShownScene.h"

#include "desktop/map/MapState.h"
#include "gamelink/MapEdge.h"
#include "session/Snapshot.h"

#include <cmath>

namespace desktop {

ShownScene ShownScene::of(const session::Snapshot &shot, const MapState &state)
{
    ShownScene shown;
    shown.m_valid = true;
    shown.m_found = shot.found();
    shown.m_status = shot.status();
    shown.m_release = shot.release();
    shown.m_playerKnown = shot.playerKnown();
    const View &view = state.view();
    const auto &items = shot.items();
    // The list's first item is taken as the player and is compared by pixel position, not exactly;
    // the rest must match exactly.
    if (shot.found() && !items.empty()) {
        // Pixels of the window: a map unit is size / scale of them.
        const double perUnit =
            double(state.size()) / double(view.scale()) / double(gamelink::worldPerMap);
        // If perUnit came to 0.1, a player who moved 5 world units would move 0.5 px and still
        // count as still.
        shown.m_playerPixelX = double(items.front().x) * perUnit;
        shown.m_playerPixelY = double(items.front().y) * perUnit;
        shown.m_items.assign(items.begin() + 1, items.end());
    }
    const auto &trail = shot.trail->points();
    shown.m_situation = shot.situation();
    // Rounded to whole degrees, so a bearing of 90.4 equals one of 89.6.
    for (std::optional<double> *bearing : {&shown.m_situation.view, &shown.m_situation.heading}) {
        if (*bearing)
            **bearing = std::round(**bearing);
    }
    shown.m_trailBreak = shot.trail->breakPending();
    // Only the trail's length and its newest point are kept, not the whole list.
    shown.m_trailSize = trail.size();
    if (!trail.empty())
        shown.m_trailNewest = trail.front();
    shown.m_flags = state.flags();
    const HuntChoices &choices = state.choices();
    shown.m_routeOn = choices.routeOn();
    shown.m_following = choices.following();
    shown.m_liveView = choices.liveView();
    shown.m_centerX = view.centerX();
    shown.m_centerY = view.centerY();
    shown.m_scale = view.scale();
    return shown;
}

bool ShownScene::differsFrom(const ShownScene &drawn) const
{
    // A default-made scene is not valid, so the first comparison always asks for a draw.
    if (!m_valid || !drawn.m_valid)
        return true;
    // Written so that a position that is not a number counts as moved.
    const bool playerStill = std::abs(m_playerPixelX - drawn.m_playerPixelX) < 1.0 &&
                             std::abs(m_playerPixelY - drawn.m_playerPixelY) < 1.0;
    return m_found != drawn.m_found || m_status != drawn.m_status || m_release != drawn.m_release ||
           m_playerKnown != drawn.m_playerKnown || !playerStill || m_items != drawn.m_items ||
           m_trailSize != drawn.m_trailSize || !(m_trailNewest == drawn.m_trailNewest) ||
           m_trailBreak != drawn.m_trailBreak || !(m_situation == drawn.m_situation) ||
           m_flags != drawn.m_flags || m_routeOn != drawn.m_routeOn ||
           m_following != drawn.m_following || m_liveView != drawn.m_liveView ||
           m_centerX != drawn.m_centerX || m_centerY != drawn.m_centerY || m_scale != drawn.m_scale;
}

} // namespace desktop
