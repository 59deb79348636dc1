#pragma once

#include "desktop/HuntChoices.h"
#include "desktop/map/View.h"

#include <QPoint>
#include <Qt>

namespace desktop {

// Everything the map widget decides without a window: the view, the flag word and the drag
// state. The widget forwards its events here and draws what this says. The kinds shown and the
// other choices of the hunt are the hunter's, shared with every face: the flag word's kind bits
// are read from them and written to them.
class MapState
{
public:
    // Kind bits 0 to 5 come first in the flag word.
    static constexpr int kindBits = 0x3f;
    static constexpr int panBit = 0x40;
    static constexpr int zoomBit = 0x80;
    static constexpr int trailBit = 0x100;
    // The bits that outlast a drag: every kind and the trail.
    static constexpr int lastingBits = 0x13f;
    static constexpr int initialFlags = 0x13f;

    // The window's first edge; the map square follows the widget from there (resize). The flag
    // word starts as initialFlags with choices that show every kind, as new ones do.
    MapState(int size, HuntChoices &choices) : m_size(size), m_choices(choices)
    {
        m_view.setSquare({0, 0, size, size});
    }

    int size() const { return m_size; }
    void resize(QSize widget) { m_view.setSquare(View::squareIn(widget)); }
    View &view() { return m_view; }
    const View &view() const { return m_view; }
    HuntChoices &choices() { return m_choices; }
    const HuntChoices &choices() const { return m_choices; }
    int flags() const { return int(m_choices.kinds().bits()) | m_ownFlags; }
    // The kind bits go to the choices, where every other face sees them.
    void setFlags(int flags);
    bool isDragging() const { return (m_ownFlags & (panBit | zoomBit)) != 0; }
    bool showsKind(int kind) const;
    QPoint lastMouse() const { return m_lastMouse; }

    // Mouse: the caller repaints after each; move and wheel also ask for a rebuild when the scale
    // may have changed. A pan that moves the view stops following the player.
    void mousePress(Qt::MouseButtons buttons, QPoint pos);
    void mouseRelease();
    bool mouseMove(QPoint pos);
    void wheel(int delta);

private:
    int m_size;
    HuntChoices &m_choices;
    View m_view;
    // The map's own bits of the flag word: the drags and the trail.
    int m_ownFlags = initialFlags & ~kindBits;
    QPoint m_lastMouse;
};

} // namespace desktop
