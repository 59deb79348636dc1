#pragma once

#include "gamelink/KindSet.h"
#include "gamelink/MapItem.h"
#include "hunt/Route.h"
#include "session/Snapshot.h"

#include <QObject>
#include <optional>

namespace desktop {

// What the hunter chose, in one place for every face: the kinds shown, the route, following,
// live view and the sound; and the one route through what is left, which the map draws, the
// overlay points along and the cue leads to. Input changes it; it signals; the faces repaint.
class HuntChoices : public QObject
{
    Q_OBJECT

public:
    explicit HuntChoices(QObject *parent = nullptr);
    ~HuntChoices() override;

    gamelink::KindSet kinds() const { return m_kinds; }
    bool routeOn() const { return m_routeOn; }
    bool following() const { return m_following; }
    bool liveView() const { return m_liveView; }
    bool sound() const { return m_sound; }

    void setKinds(gamelink::KindSet kinds);
    // Off, the route is forgotten: turned on again it is planned anew.
    void setRouteOn(bool on);
    void setFollowing(bool on);
    void setLiveView(bool on);
    void setSound(bool on);

    // The route through what the snapshot holds of the kinds shown, brought up to date while it
    // is on and CJ is known; the snapshot of the game found and read.
    const hunt::Route &route() const { return m_route; }
    hunt::Route &route() { return m_route; }
    void updateRoute(const session::Snapshot &shot);
    // The route's next stop while it is on and CJ is known in the snapshot; otherwise none.
    std::optional<gamelink::MapItem> nextStop(const session::Snapshot &shot);

signals:
    void changed();

private:
    gamelink::KindSet m_kinds = gamelink::KindSet::all();
    bool m_routeOn = false;
    bool m_following = false;
    bool m_liveView = false;
    bool m_sound = false;
    hunt::Route m_route;
};

} // namespace desktop
