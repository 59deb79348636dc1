#pragma once

#include "desktop/HuntChoices.h"
#include "desktop/SessionClock.h"
#include "gamelink/KindSet.h"
#include "gamelink/MapItem.h"
#include "hunt/CueDirection.h"
#include "hunt/CueRule.h"
#include "session/GameSession.h"
#include "sound/CuePlayer.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace desktop {

// The proximity sound: while on, asks the session clock for a look every 100 ms while the target is
// near enough to sound soon, so that the ticks keep up with a car, and hands the rule's cue and the
// target's direction from the camera to the player thread. Needs no window: it goes on while the
// map is hidden, and runs alone for a player who cannot see one.
class ProximityCue : public QObject
{
    Q_OBJECT

public:
    static constexpr int intervalMs = 100;
    // Far from everything, paused or indoors the sound is silent, and a slower look does: even a
    // plane covers only reachPerRest world units between two of them.
    static constexpr int restIntervalMs = 500;
    static constexpr double reachPerRest = 60.0;
    // How long the sound plays without a direction before the title says why.
    static constexpr int blindLooksBeforeNotice = 10;

    // Which kinds are hunted, and the stop a route leads to, if any.
    using Kinds = std::function<gamelink::KindSet()>;
    using Stop = std::function<std::optional<gamelink::MapItem>()>;

    ProximityCue(SessionClock &clock, Kinds kinds,
                 std::unique_ptr<sound::SoundOutput> output = sound::SoundOutput::createPlatform(),
                 QObject *parent = nullptr);
    ~ProximityCue() override;

    void setStop(Stop stop) { m_stop = std::move(stop); }
    // Hunts the kinds the hunter chose, leads along their route while it is on, and sounds
    // while they ask for the sound: where it has no audio output it turns their sound off
    // again and says why (failed).
    void follow(HuntChoices &choices);
    // range must satisfy hunt::CueRule::isValidRange; takes effect at the next look.
    void setRange(double range);
    double range() const { return m_rule.range(); }
    // degrees must satisfy hunt::CueDirection::isValidOnAxis.
    void setOnAxis(double degrees) { m_direction = hunt::CueDirection(degrees); }
    double onAxis() const { return m_direction.onAxis(); }

    // Empty when the sound is on or off as asked, otherwise why there is no audio output (the
    // sound then stays off).
    QString setOn(bool on);
    bool isOn() const { return m_clock.asks(this); }
    // The last look's step and direction, for the status line and tests.
    const hunt::CueRule::Step &lastStep() const { return m_last; }
    const hunt::CueDirection::Direction &lastDirection() const { return m_lastDirection; }
    // When the next look comes, in ms.
    int nextLookMs() const { return m_nextMs; }

    // One look at a fresh snapshot now.
    void look();
    // What the clock's looks run.
    void lookAt(const session::Snapshot &shot);

    static QString noDirection();

signals:
    // The audio device stopped playing; the sound is off again.
    void failed(const QString &reason);
    // The sound plays centred, as the camera's view can't be read; said once while it is on.
    void directionUnknown(const QString &text);

private:
    SessionClock &m_clock;
    Kinds m_kinds;
    Stop m_stop;
    hunt::CueRule m_rule;
    hunt::CueDirection m_direction;
    hunt::CueRule::Step m_last;
    hunt::CueDirection::Direction m_lastDirection;
    sound::CuePlayer m_player;
    int m_nextMs = intervalMs;
    int m_blindLooks = 0;
    bool m_toldBlind = false;
};

} // namespace desktop
