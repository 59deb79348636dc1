#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace mapview {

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
    // What the program says by itself (the game found again): over a held answer only once the
    // hold ends, and at once when urgent (a failure the player must see).
    void say(const QString &text, qint64 now, bool urgent = false);
    // The route's line, empty while the route is off; beside the answer, never over it.
    void setRoute(const QString &line);
    // The game's situation; when it ends, that is told for a moment.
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
    std::optional<QString> m_pending;
    QString m_route;
    Situation m_situation = Situation::Playing;
    Situation m_ended = Situation::Playing;
    qint64 m_endedAt = 0;
};

} // namespace mapview
