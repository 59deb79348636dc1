/*
 * Holds the hunter's settings, where each setter emits changed only when the value actually
 * differs. It also keeps the route current from snapshots, but only while the route is on, the
 * link status is Ok and the snapshot knows the player.
 */
#include "desktop/HuntChoices.h"

namespace desktop {

HuntChoices::HuntChoices(QObject *parent) : QObject(parent) {}

HuntChoices::~HuntChoices() = default;

namespace {

// Assigns value and reports whether it differed, so repeating a set emits nothing; T needs ==.
template <typename T> bool change(T &field, T value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace

void HuntChoices::setKinds(gamelink::KindSet kinds)
{
    if (change(m_kinds, kinds))
        emit changed();
}

void HuntChoices::setRouteOn(bool on)
{
    if (!change(m_routeOn, on))
        return;
    // Clearing on every change means a route turned on again is planned anew, not resumed.
    m_route.clear();
    emit changed();
}

void HuntChoices::setFollowing(bool on)
{
    if (change(m_following, on))
        emit changed();
}

void HuntChoices::setLiveView(bool on)
{
    if (change(m_liveView, on))
        emit changed();
}

void HuntChoices::setSound(bool on)
{
    if (change(m_sound, on))
        emit changed();
}

void HuntChoices::updateRoute(const session::Snapshot &shot)
{
    if (m_routeOn && shot.status() == gamelink::LinkStatus::Ok && shot.playerKnown())
        m_route.update(shot.items(), m_kinds);
}

std::optional<gamelink::MapItem> HuntChoices::nextStop(const session::Snapshot &shot)
{
    if (!m_routeOn || shot.status() != gamelink::LinkStatus::Ok || !shot.playerKnown())
        return std::nullopt;
    // Updated first so the stop reflects this snapshot's items and the current kinds; an empty
    // next() yields nullopt.
    m_route.update(shot.items(), m_kinds);
    const auto next = m_route.next();
    return next ? std::optional(next->item) : std::nullopt;
}

} // namespace desktop
