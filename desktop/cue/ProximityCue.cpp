#include "desktop/cue/ProximityCue.h"

namespace desktop {

ProximityCue::ProximityCue(session::GameSession &session, Kinds kinds,
                           std::unique_ptr<sound::SoundOutput> output, QObject *parent)
    : QObject(parent), m_session(session), m_kinds(std::move(kinds)), m_player(std::move(output))
{
    // A coarse timer may fire up to 5 % late; ticks that lag a car by a few ms more are not heard.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &ProximityCue::look);
}

ProximityCue::~ProximityCue() = default;

QString ProximityCue::noDirection()
{
    return QStringLiteral("proximity sound: no direction (camera not read)");
}

void ProximityCue::setRange(double range)
{
    m_rule = hunt::CueRule(range);
}

QString ProximityCue::setOn(bool on)
{
    if (!on) {
        m_timer.stop();
        m_player.stop();
        m_rule.reset();
        m_last = {};
        m_lastDirection = {};
        m_blindLooks = 0;
        m_toldBlind = false;
        return {};
    }
    if (isOn())
        return {};
    if (const std::string error = m_player.start(); !error.empty())
        return QString::fromStdString(error);
    m_timer.start(intervalMs);
    look();
    return {};
}

void ProximityCue::look()
{
    if (!m_player.isPlaying()) {
        const QString reason = QString::fromStdString(m_player.failure());
        setOn(false);
        emit failed(reason);
        return;
    }
    const session::SnapshotPtr shot = m_session.refresh(false).snapshot;
    const std::optional<gamelink::MapItem> stop = m_stop ? m_stop() : std::nullopt;
    m_last = m_rule.update(shot->found(), shot->playerKnown(), shot->items(), m_kinds(),
                           stop ? &*stop : nullptr);
    // Indoors the position is the one from before he went in, and paused, in the menu or in a
    // cutscene nobody walks: the cue says nothing until he plays again.
    if (!shot->situation().playing()) {
        m_last.cue = {};
        m_last.chime = false;
    }
    const std::optional<double> view = shot->situation().view;
    m_lastDirection = m_last.target ? m_direction.between(shot->player(), m_last.target->item, view)
                                    : hunt::CueDirection::Direction{};
    m_player.setDirection(m_lastDirection);
    m_player.setCue(m_last.cue);
    if (m_last.chime)
        m_player.chime();

    const bool sounding = m_last.cue.sound != hunt::CueRule::Sound::Silent;
    m_blindLooks = sounding && !view ? m_blindLooks + 1 : 0;
    if (m_blindLooks >= blindLooksBeforeNotice && !m_toldBlind) {
        m_toldBlind = true;
        emit directionUnknown(noDirection());
    }

    // The quick look only while the target is within reach of the range before the next slow
    // one; a route's collect is taken in where the target is near anyway.
    const bool near = m_last.target && m_last.target->distance <= m_rule.range() + reachPerRest;
    const bool quick = shot->situation().playing() && (sounding || near);
    const int next = quick ? intervalMs : restIntervalMs;
    if (m_timer.interval() != next)
        m_timer.setInterval(next);
}

} // namespace desktop
