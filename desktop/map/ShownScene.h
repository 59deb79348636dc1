#pragma once

#include "gamelink/GameRelease.h"
#include "gamelink/GameSituation.h"
#include "gamelink/LinkStatus.h"
#include "gamelink/MapItem.h"
#include "gamelink/PathPoint.h"

#include <QtGlobal>
#include <vector>

namespace session {
struct Snapshot;
}

namespace desktop {

class MapState;

// What one picture of the map shows, as far as the game decides it: live view redraws only when
// this changed, since a software GL driver pays for every frame of a game where nothing moves.
class ShownScene
{
public:
    ShownScene() = default;
    static ShownScene of(const session::Snapshot &shot, const MapState &state);

    // Whether a picture of this would differ from one of drawn: the player a pixel or more away,
    // an item come or gone, the trail grown, the status or the view changed, the game's
    // situation changed (the camera or CJ turned by a degree or more), a choice that is drawn
    // changed (the kinds, the route, following, live view).
    bool differsFrom(const ShownScene &drawn) const;

private:
    bool m_valid = false;
    bool m_found = false;
    gamelink::LinkStatus m_status = gamelink::LinkStatus::NotRunning;
    gamelink::GameRelease m_release = gamelink::GameRelease::Unknown;
    bool m_playerKnown = false;
    double m_playerPixelX = 0.0;
    double m_playerPixelY = 0.0;
    std::vector<gamelink::MapItem> m_items; // all but the player
    std::size_t m_trailSize = 0;
    gamelink::PathPoint m_trailNewest;
    bool m_trailBreak = false;
    // The bearings in whole degrees: a camera that sways by less draws the same wedge.
    gamelink::GameSituation m_situation;
    int m_flags = 0;
    bool m_routeOn = false;
    bool m_following = false;
    bool m_liveView = false;
    float m_centerX = 0.0f;
    float m_centerY = 0.0f;
    float m_scale = 0.0f;
};

} // namespace desktop
