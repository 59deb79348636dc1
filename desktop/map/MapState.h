#pragma once

#include "desktop/map/View.h"
#include "gamelink/KindSet.h"

#include <QPoint>
#include <Qt>

namespace desktop {

// Everything the map widget decides without a window: the view, the flag word and the drag
// state. The widget forwards its events here and draws what this says.
class MapState
{
public:
    // Kind bits 0 to 5 come first in the flag word.
    static constexpr int panBit = 0x40;
    static constexpr int zoomBit = 0x80;
    static constexpr int trailBit = 0x100;
    // The bits that outlast a drag: every kind and the trail.
    static constexpr int lastingBits = 0x13f;
    static constexpr int initialFlags = 0x13f;

    // The window's first edge; the map square follows the widget from there (resize).
    explicit MapState(int size) : m_size(size) { m_view.setSquare({0, 0, size, size}); }

    int size() const { return m_size; }
    void resize(QSize widget) { m_view.setSquare(View::squareIn(widget)); }
    View &view() { return m_view; }
    const View &view() const { return m_view; }
    int flags() const { return m_flags; }
    // The kinds the flag word shows.
    gamelink::KindSet kinds() const { return gamelink::KindSet::fromBits(std::uint32_t(m_flags)); }
    void setFlags(int flags) { m_flags = flags; }
    bool isDragging() const { return (m_flags & (panBit | zoomBit)) != 0; }
    bool showsKind(int kind) const;
    QPoint lastMouse() const { return m_lastMouse; }

    // Live view: every trail tick also rebuilds and repaints. Off at start.
    bool liveView() const { return m_liveView; }
    void setLiveView(bool on) { m_liveView = on; }
    // Following: every rebuild centres the view on the player. Off at start; a pan ends it.
    bool following() const { return m_following; }
    void setFollowing(bool on) { m_following = on; }
    // The route through what is left of the kinds shown: drawn, and the title at each tick. Off
    // at start.
    bool routeOn() const { return m_routeOn; }
    void setRouteOn(bool on) { m_routeOn = on; }
    // Proximity sound: asked for by the B key; the widget turns it back off when there is no
    // audio output.
    bool sound() const { return m_sound; }
    void setSound(bool on) { m_sound = on; }

    // Mouse: the caller repaints after each; move and wheel also ask for a rebuild when the scale
    // may have changed. A pan that moves the view stops following the player.
    void mousePress(Qt::MouseButtons buttons, QPoint pos);
    void mouseRelease();
    bool mouseMove(QPoint pos);
    void wheel(int delta);

private:
    int m_size;
    View m_view;
    int m_flags = initialFlags;
    QPoint m_lastMouse;
    bool m_liveView = false;
    bool m_following = false;
    bool m_routeOn = false;
    bool m_sound = false;
};

} // namespace desktop
