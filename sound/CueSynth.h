#pragma once

#include "hunt/CueDirection.h"
#include "hunt/CueRule.h"
#include "sound/SoundOutput.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace sound {

// Makes the cue's sound in code: ticks as short sine bursts with a soft edge, a steady tone, and
// a two-note chime over either, all panned to where the target lies. Stereo frames at
// SoundOutput::sampleRate.
class CueSynth
{
public:
    static constexpr double tickSeconds = 0.03;
    // Attack and release of every sound: a sine cut off hard clicks.
    static constexpr double fadeSeconds = 0.004;
    // The chime lies above every pitch of the rule, so that it is heard as something else.
    static constexpr double chimeLowHz = 1568.0;  // G6
    static constexpr double chimeHighHz = 2093.0; // C7
    static constexpr double chimeNoteSeconds = 0.12;
    static constexpr double level = 0.6; // of full scale, the sum of both channels' power

    // Takes effect at once: a quicker interval shortens the wait for the next tick, and a tick
    // is due at once after silence.
    void setCue(const hunt::CueRule::Cue &cue);
    const hunt::CueRule::Cue &cue() const { return m_cue; }
    // The pan glides to the new gains; the pitch behind and the partial on course begin with
    // the next tick.
    void setDirection(const hunt::CueDirection::Direction &direction);
    const hunt::CueDirection::Direction &direction() const { return m_direction; }
    void chime();
    // Nothing to play now, nor a sound still fading: the writer may rest.
    bool isQuiet() const;
    // Frames from now to the next tick's start while ticks play, at most limit: a writer that
    // renders this much writes one tick and the silence after it at once. limit itself for any
    // other sound.
    std::size_t framesToNextTick(std::size_t limit) const;
    // Fills whole frames, left and right.
    void render(std::span<std::int16_t> frames);

private:
    struct Frame
    {
        double left = 0.0;
        double right = 0.0;
    };
    Frame nextFrame();

    hunt::CueRule::Cue m_cue;
    hunt::CueDirection::Direction m_direction;
    static constexpr double rate = SoundOutput::sampleRate;
    // Samples since the last tick began; large while none is due.
    double m_sinceTick = 1e12;
    double m_tickPhase = 0.0;
    double m_tickPitch = 0.0;
    bool m_tickPartial = false;
    // The tone's own phase and fade, so that a change of pitch or its end never clicks.
    double m_tonePhase = 0.0;
    double m_toneGain = 0.0;
    // Samples into the chime, or negative when none plays.
    double m_chimeAt = -1.0;
    double m_chimePhase = 0.0;
    // The gains heard now, and the steps that bring them to the direction's.
    double m_left = m_direction.left;
    double m_right = m_direction.right;
    double m_leftStep = 0.0;
    double m_rightStep = 0.0;
    int m_rampLeft = 0; // samples
};

} // namespace sound
