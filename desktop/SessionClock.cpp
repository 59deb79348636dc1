#include "desktop/SessionClock.h"

#include <algorithm>
#include <vector>

namespace desktop {

SessionClock::SessionClock(session::GameSession &session, QObject *parent)
    : QObject(parent), m_session(session)
{
    // The cue's ticks keep up with a car only where the look comes on time: a coarse timer may
    // fire up to 5 % late.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &SessionClock::tick);
    m_elapsed.start();
}

SessionClock::~SessionClock() = default;

void SessionClock::ask(const QObject *view, int intervalMs, Look look, bool withTrail,
                       int wholeEveryMs)
{
    auto found = m_views.find(view);
    if (found != m_views.end() && found->second.intervalMs == intervalMs) {
        found->second.look = std::move(look);
        found->second.withTrail = withTrail;
        found->second.wholeEveryMs = wholeEveryMs;
        return;
    }
    const qint64 now = m_elapsed.elapsed();
    // Its first look reads whole: what it shows must start from all of the game.
    m_views[view] =
        View{intervalMs, now + intervalMs, std::move(look), withTrail, wholeEveryMs, now};
    retime();
}

void SessionClock::setInterval(const QObject *view, int intervalMs)
{
    const auto found = m_views.find(view);
    if (found == m_views.end() || found->second.intervalMs == intervalMs)
        return;
    found->second.intervalMs = intervalMs;
    found->second.dueMs = m_elapsed.elapsed() + intervalMs;
    retime();
}

void SessionClock::release(const QObject *view)
{
    if (m_views.erase(view) != 0)
        retime();
}

int SessionClock::intervalMs(const QObject *view) const
{
    const auto found = m_views.find(view);
    return found == m_views.end() ? -1 : found->second.intervalMs;
}

int SessionClock::remainingMs(const QObject *view) const
{
    const auto found = m_views.find(view);
    if (found == m_views.end())
        return -1;
    return int(std::max<qint64>(0, found->second.dueMs - m_elapsed.elapsed()));
}

int SessionClock::fastestMs() const
{
    int fastest = -1;
    for (const auto &[view, asked] : m_views)
        fastest = fastest < 0 ? asked.intervalMs : std::min(fastest, asked.intervalMs);
    return fastest;
}

void SessionClock::retime()
{
    if (m_views.empty()) {
        m_timer.stop();
        return;
    }
    qint64 soonest = m_views.begin()->second.dueMs;
    for (const auto &[view, asked] : m_views)
        soonest = std::min(soonest, asked.dueMs);
    m_timer.start(int(std::clamp<qint64>(soonest - m_elapsed.elapsed(), 0, fastestMs())));
}

void SessionClock::tick()
{
    // A view is served at the tick nearest its due time, so that views of different rates share
    // one look rather than each calling for its own.
    const qint64 now = m_elapsed.elapsed();
    const qint64 slack = std::max(fastestMs(), 0) / 2;
    std::vector<const QObject *> due;
    bool trail = false;
    bool whole = false;
    for (auto &[view, asked] : m_views) {
        if (asked.dueMs - now > slack)
            continue;
        due.push_back(view);
        trail = trail || asked.withTrail;
        whole = whole || asked.wholeEveryMs == 0 || asked.wholeDueMs - now <= slack;
        // Late ticks do not pile up: the next is an interval after this one.
        asked.dueMs = std::max(asked.dueMs + asked.intervalMs, now + asked.intervalMs - slack);
    }
    if (!due.empty()) {
        const session::GameSession::Refreshed looked =
            whole ? m_session.refresh(trail) : m_session.refreshPlayer();
        ++m_refreshes;
        if (whole)
            lookedWhole(now);
        else
            ++m_playerLooks;
        for (const QObject *view : due) {
            // A view may release itself, or another, as it looks.
            const auto found = m_views.find(view);
            if (found != m_views.end() && found->second.look) {
                const Look look = found->second.look;
                look(looked);
            }
        }
        emit refreshed(looked);
    }
    retime();
}

session::GameSession::Refreshed SessionClock::refreshNow(bool withTrail)
{
    const session::GameSession::Refreshed looked = m_session.refresh(withTrail);
    ++m_refreshes;
    lookedWhole(m_elapsed.elapsed());
    emit refreshed(looked);
    return looked;
}

void SessionClock::lookedWhole(qint64 nowMs)
{
    for (auto &[view, asked] : m_views)
        asked.wholeDueMs = nowMs + asked.wholeEveryMs;
}

} // namespace desktop
