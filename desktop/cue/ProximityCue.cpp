#include "desktop/cue/ProximityCue.h"

namespace desktop {

ProximityCue::ProximityCue(SessionClock &clock, Kinds kinds,
                           std::unique_ptr<sound::SoundOutput> output, QObject *parent)
    : QObject(parent), m_clock(clock), m_kinds(std::move(kinds)), m_player(std::move(output))
{
}

void ProximityCue::follow(HuntChoices &choices)
{
    m_kinds = [&choices] { return choices.kinds(); };
    m_stop = [this, &choices] { return choices.nextStop(*m_clock.session().snapshot()); };
    connect(&choices, &HuntChoices::changed, this, [this, &choices] {
        if (choices.sound() == isOn())
            return;
        const QString reason = setOn(choices.sound());
        if (reason.isEmpty())
            return;
        choices.setSound(false);
        emit failed(reason);
    });
    connect(this, &ProximityCue::failed, &choices, [&choices] { choices.setSound(false); });
}

ProximityCue::~ProximityCue()
{
    m_clock.release(this);
}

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
        m_clock.release(this);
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
    m_nextMs = intervalMs;
    // The quick ticks need only CJ and the camera: the items are read whole as the slow ticks
    // read them.
    m_clock.ask(
        this, intervalMs,
        [this](const session::GameSession::Refreshed &looked) { lookAt(*looked.snapshot); }, false,
        restIntervalMs);
    look();
    return {};
}

void ProximityCue::look()
{
    lookAt(*m_clock.refreshNow().snapshot);
}

void ProximityCue::lookAt(const session::Snapshot &shot)
{
    if (!m_player.isPlaying()) {
        const QString reason = QString::fromStdString(m_player.failure());
        setOn(false);
        emit failed(reason);
        return;
    }
    const std::optional<gamelink::MapItem> stop = m_stop ? m_stop() : std::nullopt;
    m_last = m_rule.update(shot.found(), shot.playerKnown(), shot.items(), m_kinds(),
                           stop ? &*stop : nullptr);
    // Indoors the position is the one from before he went in, and paused, in the menu or in a
    // cutscene nobody walks: the cue says nothing until he plays again.
    if (!shot.situation().playing()) {
        m_last.cue = {};
        m_last.chime = false;
    }
    const std::optional<double> view = shot.situation().view;
    m_lastDirection = m_last.target ? m_direction.between(shot.player(), m_last.target->item, view)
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
    const bool quick = shot.situation().playing() && (sounding || near);
    const int next = quick ? intervalMs : restIntervalMs;
    if (m_nextMs != next && isOn()) {
        m_nextMs = next;
        m_clock.setInterval(this, next);
    }
}

} // namespace desktop
