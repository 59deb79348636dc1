#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace desktop {

// What the status line shows, and for how long. An answer to the player (Ctrl+0's counts, N's
// nearest, a pick, a refusal) is held for a while, so that the route's line, refreshed at every
// tick, can't overwrite it before it is read; the route's line and the game's situation are shown
// beside it. Times are the caller's milliseconds on any steady clock.
class StatusHold
{
public:
    // Long enough to read a line of counts; the next input ends it sooner.
    static constexpr qint64 holdMs = 5000;
    // How long the end of a situation is told before the line goes back to what it was.
    static constexpr qint64 endedMs = 3000;

    enum class Situation { Playing, Inside, Paused, Cutscene };

    // An answer: shown at once, in place of whatever the line said.
    void answer(const QString &text, qint64 now);
    // A key, a click or a wheel notch: what is held may give way from now on.
    void input(qint64 now);
    // What the program says by itself or a key's word (the game found again, "route on."):
    // over a held answer only once the hold ends. Urgent (a failure the player must see): at
    // once, and the game's situation with it, which no longer holds.
    void say(const QString &text, qint64 now, bool urgent = false);
    // The route's line at each tick, empty while the route is off: beside a held answer, never
    // over it; what is not held gives way to it, as it did before answers were held.
    void setRoute(const QString &line, qint64 now);
    // The game's situation, in place of what was said and beside a held answer. When it ends
    // that is told, for a moment beside the route's line, and for as long as nothing else is.
    void setSituation(Situation situation, qint64 now);

    // The parts shown, in order: the answer or what was said, the route's line, the situation.
    QStringList parts(qint64 now) const;
    // The whole line, the parts joined, for the window's title.
    QString line(qint64 now) const;
    bool held(qint64 now) const;

    static QString situationText(Situation situation);
    // "CJ is outside again.", "game running again."
    static QString endedText(Situation ended);

private:
    QString m_main;
    bool m_isAnswer = false;
    qint64 m_answeredAt = 0;
    bool m_inputSince = false;
    // The situation changed while the answer was held: it goes once the hold ends.
    bool m_outdated = false;
    std::optional<QString> m_pending;
    QString m_route;
    Situation m_situation = Situation::Playing;
    Situation m_ended = Situation::Playing;
    qint64 m_endedAt = 0;
};

} // namespace desktop
