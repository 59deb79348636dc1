/*
 * Runs the proximity sound. setOn starts the player and the timer; each look refreshes the link,
 * feeds the result to CueRule, and hands the resulting cue and any chime to the player.
 */
#include "mapview/ProximityCue.h"

#include "gamelink/GameLink.h"

namespace mapview {

ProximityCue::ProximityCue(gamelink::GameLink &link, Kinds kinds,
                           std::unique_ptr<sound::SoundOutput> output, QObject *parent)
    : QObject(parent), m_link(link), m_kinds(std::move(kinds)), m_player(std::move(output))
{
    // A coarse timer may fire up to 5 % late; ticks that lag a car by a few ms more are not heard.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &ProximityCue::look);
}

ProximityCue::~ProximityCue() = default;

void ProximityCue::setRange(double range)
{
    m_rule = hunt::CueRule(range);
}

QString ProximityCue::setOn(bool on)
{
    if (!on) {
        m_timer.stop();
        m_player.stop();
        // Turning off also resets the rule and the last step, so the next start begins without the
        // old state.
        m_rule.reset();
        m_last = {};
        return {};
    }
    if (isOn())
        return {};
    if (const std::string error = m_player.start(); !error.empty())
        return QString::fromStdString(error);
    m_timer.start(intervalMs);
    // One look right away, so the cue starts without waiting a full interval.
    look();
    return {};
}

void ProximityCue::look()
{
    if (!m_player.isPlaying()) {
        // The reason is read before setOn(false) stops the player.
        const QString reason = QString::fromStdString(m_player.failure());
        setOn(false);
        emit failed(reason);
        return;
    }
    const bool found = m_link.refresh();
    const std::optional<gamelink::MapItem> stop = m_stop ? m_stop() : std::nullopt;
    m_last = m_rule.update(found, m_link.playerKnown(), m_link.items(), m_kinds(),
                           stop ? &*stop : nullptr);
    m_player.setCue(m_last.cue);
    if (m_last.chime)
        m_player.chime();
}

} // namespace mapview
