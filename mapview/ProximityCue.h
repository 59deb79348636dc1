#pragma once

#include "hunt/CueRule.h"
#include "sound/CuePlayer.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

namespace gamelink {
class GameLink;
struct MapItem;
} // namespace gamelink

namespace mapview {

// The proximity sound: while on, looks at the game every 100 ms, so that the ticks keep up with a
// car, and hands the rule's cue to the player thread. Needs no window: it goes on while the map
// is hidden, and runs alone for a player who cannot see one.
class ProximityCue : public QObject
{
    Q_OBJECT

public:
    static constexpr int intervalMs = 100;

    // Which kinds are hunted, as the map's flag word says, and the stop a route leads to, if any.
    using Kinds = std::function<int()>;
    using Stop = std::function<std::optional<gamelink::MapItem>()>;

    ProximityCue(gamelink::GameLink &link, Kinds kinds,
                 std::unique_ptr<sound::SoundOutput> output = sound::SoundOutput::createPlatform(),
                 QObject *parent = nullptr);
    ~ProximityCue() override;

    void setStop(Stop stop) { m_stop = std::move(stop); }
    // range must satisfy hunt::CueRule::isValidRange; takes effect at the next look.
    void setRange(double range);
    double range() const { return m_rule.range(); }

    // Empty when the sound is on or off as asked, otherwise why there is no audio output (the
    // sound then stays off).
    QString setOn(bool on);
    bool isOn() const { return m_timer.isActive(); }
    // The last look's step, for the status line and tests.
    const hunt::CueRule::Step &lastStep() const { return m_last; }

    // One look now: what the timer runs.
    void look();

signals:
    // The audio device stopped playing; the sound is off again.
    void failed(const QString &reason);

private:
    gamelink::GameLink &m_link;
    Kinds m_kinds;
    Stop m_stop;
    hunt::CueRule m_rule;
    hunt::CueRule::Step m_last;
    sound::CuePlayer m_player;
    QTimer m_timer;
};

} // namespace mapview
