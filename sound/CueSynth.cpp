#include "sound/CueSynth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sound {

namespace {

constexpr double twoPi = 2.0 * std::numbers::pi;

// Raised-cosine edges at both ends of a sound of the given length.
double envelope(double at, double length, double fade)
{
    if (at < 0.0 || at >= length)
        return 0.0;
    const double edge = std::min(at, length - at);
    if (edge >= fade)
        return 1.0;
    return 0.5 - 0.5 * std::cos(std::numbers::pi * edge / fade);
}

} // namespace

void CueSynth::setCue(const hunt::CueRule::Cue &cue)
{
    m_cue = cue;
}

void CueSynth::chime()
{
    m_chimeAt = 0.0;
    m_chimePhase = 0.0;
}

bool CueSynth::isQuiet() const
{
    using Sound = hunt::CueRule::Sound;
    const bool tickRinging = m_sinceTick < tickSeconds * rate;
    return m_cue.sound == Sound::Silent && !tickRinging && m_toneGain <= 0.0 && m_chimeAt < 0.0;
}

void CueSynth::render(std::span<std::int16_t> out)
{
    for (std::int16_t &sample : out) {
        const double value = std::clamp(nextSample() * level, -1.0, 1.0);
        sample = static_cast<std::int16_t>(std::lround(value * 32767.0));
    }
}

double CueSynth::nextSample()
{
    using Sound = hunt::CueRule::Sound;
    double value = 0.0;

    if (m_cue.sound == Sound::Ticks && m_sinceTick >= m_cue.intervalSeconds * rate) {
        m_sinceTick = 0.0;
        m_tickPhase = 0.0;
        m_tickPitch = m_cue.pitchHz;
    }
    const double tickGain = envelope(m_sinceTick / rate, tickSeconds, fadeSeconds);
    if (tickGain > 0.0) {
        value += tickGain * std::sin(m_tickPhase);
        m_tickPhase = std::fmod(m_tickPhase + twoPi * m_tickPitch / rate, twoPi);
    }
    m_sinceTick += 1.0;

    const double toneStep = 1.0 / (fadeSeconds * rate);
    if (m_cue.sound == Sound::Tone) {
        m_toneGain = std::min(1.0, m_toneGain + toneStep);
        // Left from the tone, the ticks begin about an interval on, not in its fade.
        m_sinceTick = tickSeconds * rate;
    } else {
        m_toneGain = std::max(0.0, m_toneGain - toneStep);
    }
    if (m_toneGain > 0.0) {
        value += m_toneGain * std::sin(m_tonePhase);
        const double pitch = m_cue.pitchHz > 0.0 ? m_cue.pitchHz : hunt::CueRule::nearPitch;
        m_tonePhase = std::fmod(m_tonePhase + twoPi * pitch / rate, twoPi);
    } else {
        m_tonePhase = 0.0;
    }

    if (m_chimeAt >= 0.0) {
        const double noteLength = chimeNoteSeconds * rate;
        const bool high = m_chimeAt >= noteLength;
        const double at = (high ? m_chimeAt - noteLength : m_chimeAt) / rate;
        const double gain = envelope(at, chimeNoteSeconds, fadeSeconds);
        value += gain * std::sin(m_chimePhase);
        m_chimePhase =
            std::fmod(m_chimePhase + twoPi * (high ? chimeHighHz : chimeLowHz) / rate, twoPi);
        m_chimeAt += 1.0;
        if (m_chimeAt >= 2.0 * noteLength)
            m_chimeAt = -1.0;
    }
    return value;
}

} // namespace sound
