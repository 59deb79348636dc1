#include "desktop/map/MapState.h"

#include "gamelink/ItemKind.h"

namespace desktop {

void MapState::setFlags(int flags)
{
    m_choices.setKinds(gamelink::KindSet::fromBits(std::uint32_t(flags & kindBits)));
    m_ownFlags = flags & ~kindBits;
}

bool MapState::showsKind(int kind) const
{
    return gamelink::isValidKind(kind) && (flags() & (1 << kind)) != 0;
}

void MapState::mousePress(Qt::MouseButtons buttons, QPoint pos)
{
    // A second button during a drag changes nothing, not even the stored position.
    if (isDragging())
        return;
    if (buttons & Qt::LeftButton)
        m_ownFlags |= panBit;
    else if (buttons & Qt::RightButton)
        m_ownFlags |= zoomBit;
    m_lastMouse = pos;
}

void MapState::mouseRelease()
{
    m_ownFlags &= lastingBits;
}

bool MapState::mouseMove(QPoint pos)
{
    bool rebuild = false;
    if (m_ownFlags & panBit) {
        // Only a real move: a double-click's presses may come with moves that go nowhere.
        if (pos != m_lastMouse)
            m_choices.setFollowing(false);
        m_view.pan(pos.x() - m_lastMouse.x(), pos.y() - m_lastMouse.y(), m_view.square().width());
    } else if (m_ownFlags & zoomBit) {
        m_view.dragZoom(pos.y() - m_lastMouse.y(), m_view.square().width());
        rebuild = true;
    }
    m_lastMouse = pos;
    return rebuild;
}

void MapState::wheel(int delta)
{
    // A notch zooms by the same factor whatever the window's size.
    m_view.wheel(delta, m_size);
}

} // namespace desktop
