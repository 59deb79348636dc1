#pragma once

#include "session/GameSession.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>
#include <map>

namespace desktop {

// The desktop's one look at the game: a single timer at the fastest rate any open view asks
// for. Each tick refreshes the session once and hands the snapshot and its change to the views
// whose own interval has come round, so that the map, the overlay and the cue show one moment
// and the game is read once for all of them.
class SessionClock : public QObject
{
    Q_OBJECT

public:
    using Look = std::function<void(const session::GameSession::Refreshed &)>;

    explicit SessionClock(session::GameSession &session, QObject *parent = nullptr);
    ~SessionClock() override;

    session::GameSession &session() { return m_session; }

    // The view looks every intervalMs from now on; asked again at the same interval its phase
    // is kept. withTrail: its looks also take trail points (the session's trail rule).
    // wholeEveryMs: 0, every look of the view reads the whole game; else its looks in between
    // read only the player and what moves with him (GameSession::refreshPlayer), and one
    // within that time reads whole, its own or another view's.
    void ask(const QObject *view, int intervalMs, Look look, bool withTrail = false,
             int wholeEveryMs = 0);
    // Asked again at another interval; its phase starts anew.
    void setInterval(const QObject *view, int intervalMs);
    void release(const QObject *view);
    bool asks(const QObject *view) const { return m_views.count(view) != 0; }
    // The view's interval and the time to its next look, or -1 when it asks for none.
    int intervalMs(const QObject *view) const;
    int remainingMs(const QObject *view) const;
    // The timer's interval: the fastest of the views', or -1 with none.
    int tickMs() const { return fastestMs(); }
    // Looks so far, for tests and benchmarks, and how many of them read only the player.
    long refreshes() const { return m_refreshes; }
    long playerLooks() const { return m_playerLooks; }

    // A look now, for an input that promises a fresh picture (a key, a wheel notch, a
    // double-click, a teleport); every view hears of it, and the views' own ticks keep their
    // phase. withTrail: the look may take a trail point, as a view's own tick does.
    session::GameSession::Refreshed refreshNow(bool withTrail = false);

signals:
    // After every look, the timer's or refreshNow's.
    void refreshed(const session::GameSession::Refreshed &refreshed);

private:
    struct View
    {
        int intervalMs = 0;
        qint64 dueMs = 0;
        Look look;
        bool withTrail = false;
        int wholeEveryMs = 0;
        qint64 wholeDueMs = 0;
    };
    void tick();
    // The one timer, single-shot, set for the soonest view.
    void retime();
    int fastestMs() const;
    // A whole look was had at nowMs: the views that take quick ones count from it.
    void lookedWhole(qint64 nowMs);

    session::GameSession &m_session;
    QTimer m_timer;
    QElapsedTimer m_elapsed;
    std::map<const QObject *, View> m_views;
    long m_refreshes = 0;
    long m_playerLooks = 0;
};

} // namespace desktop
