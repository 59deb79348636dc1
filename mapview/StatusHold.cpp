/*
 * Keeps the status line's state. answer, say and input decide which main text shows, setRoute and
 * setSituation add the parts beside it, and parts assembles all of these for a given time.
 */
#include "mapview/StatusHold.h"

namespace mapview {

void StatusHold::answer(const QString &text, qint64 now)
{
    m_main = text;
    m_isAnswer = true;
    m_answeredAt = now;
    m_inputSince = false;
    // A new answer drops anything still waiting from say, since the answer is now shown over it.
    m_pending.reset();
}

void StatusHold::input(qint64)
{
    m_inputSince = true;
}

void StatusHold::say(const QString &text, qint64 now, bool urgent)
{
    if (!urgent && held(now)) {
        // Only the latest text waits; an earlier pending one is replaced.
        m_pending = text;
        return;
    }
    m_main = text;
    m_isAnswer = false;
    m_pending.reset();
}

void StatusHold::setRoute(const QString &line)
{
    m_route = line;
}

void StatusHold::setSituation(Situation situation, qint64 now)
{
    if (situation == m_situation)
        return;
    // Returning to Playing records what ended and when; moving to any other situation drops an
    // ended note that is still showing.
    if (situation == Situation::Playing) {
        m_ended = m_situation;
        m_endedAt = now;
    } else {
        m_ended = Situation::Playing;
    }
    m_situation = situation;
}

bool StatusHold::held(qint64 now) const
{
    // Answered at 1000, the line stays held through 5999 and is released at 6000, or at the first
    // input before then.
    return m_isAnswer && !m_inputSince && now - m_answeredAt < holdMs;
}

QStringList StatusHold::parts(qint64 now) const
{
    QStringList parts;
    // A change from Inside back to Playing at 10000 shows endedText(Inside) until 12999.
    const bool ended = m_ended != Situation::Playing && now - m_endedAt < endedMs;
    if (held(now)) {
        parts << m_main;
    } else if (m_pending) {
        parts << *m_pending;
    } else if (ended) {
        // The end of the situation, rather than the line from before it, which would read as
        // if the game had just been found.
    } else if (!m_main.isEmpty() && !(m_isAnswer && !m_route.isEmpty())) {
        // An answer read already gives way to the route's line that it held back.
        parts << m_main;
    }
    if (!m_route.isEmpty())
        parts << m_route;
    if (m_situation != Situation::Playing)
        parts << situationText(m_situation);
    else if (ended)
        parts << endedText(m_ended);
    return parts;
}

QString StatusHold::line(qint64 now) const
{
    // Joined with a middle dot, for example "answer · route · game paused.".
    return parts(now).join(QStringLiteral(" · "));
}

QString StatusHold::situationText(Situation situation)
{
    switch (situation) {
    case Situation::Inside:
        return QStringLiteral("CJ is inside: shown where he went in.");
    case Situation::Paused:
        return QStringLiteral("game paused.");
    case Situation::Cutscene:
        return QStringLiteral("cutscene running.");
    case Situation::Playing:
        break;
    }
    return {};
}

QString StatusHold::endedText(Situation ended)
{
    return ended == Situation::Inside ? QStringLiteral("CJ is outside again.")
                                      : QStringLiteral("game running again.");
}

} // namespace mapview
