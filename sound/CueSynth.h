#pragma once

#include "hunt/CueRule.h"
#include "sound/SoundOutput.h"

#include <cstdint>
#include <span>

namespace sound {

// Makes the cue's sound in code: ticks as short sine bursts with a soft edge, a steady tone, and
// a two-note chime over either. Samples at SoundOutput::sampleRate.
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
    static constexpr double level = 0.6; // of full scale

    // Takes effect at once: a quicker interval shortens the wait for the next tick, and a tick
    // is due at once after silence.
    void setCue(const hunt::CueRule::Cue &cue);
    const hunt::CueRule::Cue &cue() const { return m_cue; }
    void chime();
    // Nothing to play now, nor a sound still fading: the writer may rest.
    bool isQuiet() const;
    void render(std::span<std::int16_t> out);

private:
    double nextSample();

    hunt::CueRule::Cue m_cue;
    static constexpr double rate = SoundOutput::sampleRate;
    // Samples since the last tick began; large while none is due.
    double m_sinceTick = 1e12;
    double m_tickPhase = 0.0;
    double m_tickPitch = 0.0;
    // The tone's own phase and fade, so that a change of pitch or its end never clicks.
    double m_tonePhase = 0.0;
    double m_toneGain = 0.0;
    // Samples into the chime, or negative when none plays.
    double m_chimeAt = -1.0;
    double m_chimePhase = 0.0;
};

} // namespace sound
