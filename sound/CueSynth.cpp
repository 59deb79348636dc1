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

std::int16_t sample(double value)
{
    return static_cast<std::int16_t>(std::lround(std::clamp(value, -1.0, 1.0) * 32767.0));
}

} // namespace

void CueSynth::setCue(const hunt::CueRule::Cue &cue)
{
    // After silence the interval begins anew, with a tick.
    if (isQuiet())
        m_sinceTick = 1e12;
    m_cue = cue;
}

void CueSynth::setDirection(const hunt::CueDirection::Direction &direction)
{
    if (direction == m_direction)
        return;
    m_direction = direction;
    // From wherever the gains are now, also in the middle of a glide.
    const auto samples = static_cast<int>(std::lround(hunt::CueDirection::rampSeconds * rate));
    m_leftStep = (direction.left - m_left) / samples;
    m_rightStep = (direction.right - m_right) / samples;
    m_rampLeft = samples;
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

std::size_t CueSynth::framesToNextTick(std::size_t limit) const
{
    if (m_cue.sound != hunt::CueRule::Sound::Ticks || m_chimeAt >= 0.0 || m_toneGain > 0.0)
        return limit;
    const double interval = m_cue.intervalSeconds * rate;
    // A tick due now starts the buffer, and the buffer runs to the one after it.
    const double until = m_sinceTick >= interval ? interval : interval - m_sinceTick;
    return std::clamp<std::size_t>(static_cast<std::size_t>(std::ceil(until)), 1, limit);
}

void CueSynth::render(std::span<std::int16_t> frames)
{
    for (std::size_t i = 0; i + 1 < frames.size(); i += 2) {
        const Frame frame = nextFrame();
        frames[i] = sample(frame.left * level);
        frames[i + 1] = sample(frame.right * level);
    }
}

CueSynth::Frame CueSynth::nextFrame()
{
    using Sound = hunt::CueRule::Sound;
    double value = 0.0;

    if (m_cue.sound == Sound::Ticks && m_sinceTick >= m_cue.intervalSeconds * rate) {
        m_sinceTick = 0.0;
        m_tickPhase = 0.0;
        // Behind and on course hold for the whole tick, so that none changes its pitch midway.
        m_tickPitch = m_cue.pitchHz * m_direction.pitchFactor();
        m_tickPartial = m_direction.onCourse;
    }
    const double tickGain = envelope(m_sinceTick / rate, tickSeconds, fadeSeconds);
    if (tickGain > 0.0) {
        double tick = std::sin(m_tickPhase);
        if (m_tickPartial)
            tick += hunt::CueDirection::partialShare * std::sin(2.0 * m_tickPhase);
        value += tickGain * tick;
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

    if (m_rampLeft > 0) {
        m_left += m_leftStep;
        m_right += m_rightStep;
        if (--m_rampLeft == 0) {
            m_left = m_direction.left;
            m_right = m_direction.right;
        }
    }
    return {value * m_left, value * m_right};
}

} // namespace sound
