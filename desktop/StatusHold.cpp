#include "desktop/StatusHold.h"

namespace desktop {

void StatusHold::answer(const QString &text, qint64 now)
{
    m_main = text;
    m_isAnswer = true;
    m_answeredAt = now;
    m_inputSince = false;
    m_outdated = false;
    m_pending.reset();
}

void StatusHold::input(qint64)
{
    m_inputSince = true;
}

void StatusHold::say(const QString &text, qint64 now, bool urgent)
{
    if (urgent) {
        m_situation = Situation::Playing;
        m_ended = Situation::Playing;
        m_route.clear();
    } else if (held(now)) {
        m_pending = text;
        return;
    }
    m_main = text;
    m_isAnswer = false;
    m_pending.reset();
    m_ended = Situation::Playing;
}

void StatusHold::setRoute(const QString &line, qint64 now)
{
    m_route = line;
    if (!line.isEmpty() && !held(now)) {
        m_main.clear();
        m_pending.reset();
    }
}

void StatusHold::setSituation(Situation situation, qint64 now)
{
    if (situation == m_situation)
        return;
    if (situation == Situation::Playing) {
        m_ended = m_situation;
        m_endedAt = now;
    } else {
        m_ended = Situation::Playing;
    }
    // What was said before no longer holds, nor an answer (a refusal while he was inside) once
    // its hold ends.
    if (!held(now)) {
        m_main.clear();
        m_pending.reset();
    } else {
        m_outdated = true;
    }
    m_situation = situation;
}

bool StatusHold::held(qint64 now) const
{
    return m_isAnswer && !m_inputSince && now - m_answeredAt < holdMs;
}

QStringList StatusHold::parts(qint64 now) const
{
    QStringList parts;
    QString main;
    if (held(now))
        main = m_main;
    else if (m_pending)
        main = *m_pending;
    else if (!(m_isAnswer && (m_outdated || !m_route.isEmpty())))
        // An answer read already gives way to the route's line that it held back.
        main = m_main;
    if (!main.isEmpty())
        parts << main;
    if (!m_route.isEmpty())
        parts << m_route;
    // The end of a situation, rather than the line from before it, which would read as if the
    // game had just been found.
    if (m_situation != Situation::Playing)
        parts << situationText(m_situation);
    else if (m_ended != Situation::Playing && (now - m_endedAt < endedMs || parts.isEmpty()))
        parts << endedText(m_ended);
    return parts;
}

QString StatusHold::line(qint64 now) const
{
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

} // namespace desktop
