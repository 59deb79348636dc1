/*
 * Renders interleaved stereo frames from CueSynth straight into memory, with no device or thread,
 * and measures them with the SoundFinder helpers. The cases cover tick spacing, pitch and length
 * for several distances, the steady tone and its fade, the two-note chime, a nearer cue cutting a
 * slow interval short, direction as pan, pitch and an octave partial, the pan glide, and how many
 * frames framesToNextTick allows per write. Each case builds its own synth, so no state carries
 * over between cases.
 */
#include "sound/CueSynth.h"

#include "sound/SoundOutput.h"
#include "tests/sound/SoundFinder.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

using hunt::CueDirection;
using hunt::CueRule;
using sound::CueSynth;
constexpr int rate = sound::SoundOutput::sampleRate;

// Interleaved stereo frames.
std::vector<std::int16_t> render(CueSynth &synth, double seconds)
{
    // Two samples per frame; seconds times rate is truncated, so any fraction of a frame is
    // dropped.
    std::vector<std::int16_t> frames(std::size_t(seconds * rate) * 2);
    synth.render(frames);
    return frames;
}

std::vector<std::int16_t> mono(const std::vector<std::int16_t> &frames)
{
    // A centred tick has half its level in each channel, so the clamped sum gives back one
    // full-level channel for findSounds.
    return mixed(frames);
}

TEST(CueSynth, TicksAtTheRulesSpacingAndPitch)
{
    for (const double distance : {5.0, 75.0, 140.0}) {
        SCOPED_TRACE(distance);
        const CueRule::Cue cue = CueRule::forDistance(distance, CueRule::defaultRange);
        CueSynth synth;
        synth.setCue(cue);
        const auto found = findSounds(mono(render(synth, 3.0)), rate);
        ASSERT_GE(found.size(), 3u);
        EXPECT_NEAR(found.front().start, 0.0, 0.002); // at once after silence
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_NEAR(found[i].pitchHz, cue.pitchHz, 5.0);
            // findSounds ends a sound on a 5 ms window boundary, so a length only holds to about a
            // window, while starts are found to the sample, hence the 1 ms on spacing.
            EXPECT_NEAR(found[i].end - found[i].start, CueSynth::tickSeconds, 0.006);
            if (i > 0) {
                EXPECT_NEAR(found[i].start - found[i - 1].start, cue.intervalSeconds, 0.001);
            }
        }
    }
}

TEST(CueSynth, ToneSilenceAndChime)
{
    CueSynth synth;
    synth.setCue(CueRule::forDistance(2.0, CueRule::defaultRange));
    // Distance 2 falls in the tone band: one unbroken sound across the whole second, not ticks.
    const auto tone = findSounds(mono(render(synth, 1.0)), rate);
    ASSERT_EQ(tone.size(), 1u);
    EXPECT_NEAR(tone[0].end - tone[0].start, 1.0, 0.01);
    EXPECT_NEAR(tone[0].pitchHz, CueRule::forDistance(2.0, 150).pitchHz, 5.0);

    // The tone fades out rather than stopping dead, and then there is nothing to write.
    synth.setCue({});
    // Clearing the cue leaves a fade still to render, so the synth is not yet quiet.
    EXPECT_FALSE(synth.isQuiet());
    render(synth, 2 * CueSynth::fadeSeconds);
    EXPECT_TRUE(synth.isQuiet());
    EXPECT_TRUE(findSounds(mono(render(synth, 1.0)), rate).empty());

    synth.chime();
    EXPECT_FALSE(synth.isQuiet());
    const auto chime = findSounds(mono(render(synth, 1.0)), rate);
    // The two notes differ by more than findSounds' 10 percent pitch step, so they come back as
    // two sounds.
    ASSERT_EQ(chime.size(), 2u);
    EXPECT_NEAR(chime[0].pitchHz, CueSynth::chimeLowHz, 10.0);
    EXPECT_NEAR(chime[1].pitchHz, CueSynth::chimeHighHz, 10.0);
    EXPECT_NEAR(chime[1].start - chime[0].start, CueSynth::chimeNoteSeconds, 0.006);
    // One second outlasts the chime, so after it nothing is left to play.
    EXPECT_TRUE(synth.isQuiet());
}

TEST(CueSynth, ANearerCueDoesNotWaitOutTheSlowInterval)
{
    CueSynth synth;
    synth.setCue(CueRule::forDistance(150.0, 150.0)); // a tick a second
    auto samples = render(synth, 0.4);
    synth.setCue(CueRule::forDistance(30.0, 150.0)); // 0.32 s
    const auto rest = render(synth, 1.0);
    samples.insert(samples.end(), rest.begin(), rest.end());
    const auto found = findSounds(mono(samples), rate);
    ASSERT_GE(found.size(), 3u);
    // The nearer cue ticks at once when it is set, 0.4 s in, instead of at 1.0 s where the slow
    // rule's next tick was due.
    EXPECT_NEAR(found[1].start, 0.4, 0.002);
    EXPECT_NEAR(found[2].start - found[1].start, 0.32, 0.001);
}

TEST(CueSynth, TheDirectionPansAndShapesEachTick)
{
    const CueRule::Cue cue = CueRule::forDistance(75.0, CueRule::defaultRange);
    struct Case
    {
        double theta;
        double rightOverLeftDb; // within 0.5 dB; large ones as a floor
        double pitchFactor;
        bool partial;
    };
    // theta in degrees, positive to the right; behind the listener the pitch drops to two thirds,
    // and only near straight ahead is the octave partial present, at a quarter of the
    // fundamental's energy.
    const Case cases[] = {
        {0, 0, 1, true},
        {10, 2.4, 1, true},
        {20, 4.91, 1, false},
        {90, 60, 1, false},
        {-90, -60, 1, false},
        {-45, -12.6, 1, false},
        {180, 0, 2.0 / 3.0, false},
        {-130, -14.62, 2.0 / 3.0, false},
    };
    const CueDirection rule;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.theta);
        CueSynth synth;
        synth.setDirection(rule.forAngle(c.theta));
        // The first tick is heard after the glide from the centre.
        render(synth, 2 * CueDirection::rampSeconds);
        synth.setCue(cue);
        const auto frames = render(synth, 2.0);
        const auto l = channel(frames, 0), r = channel(frames, 1);
        // The louder side is analysed; the quieter one may be too faint to reach findSounds'
        // threshold.
        const auto ticks = findSounds(c.rightOverLeftDb >= 0 ? r : l, rate);
        ASSERT_GE(ticks.size(), 3u);
        double fundamental = 0, octave = 0;
        for (const FoundSound &tick : ticks) {
            EXPECT_NEAR(tick.pitchHz, cue.pitchHz * c.pitchFactor, 5.0);
            const auto sound = part(c.rightOverLeftDb >= 0 ? r : l, rate, tick.start, tick.end);
            fundamental += energyAt(sound, rate, tick.pitchHz);
            octave += energyAt(sound, rate, 2 * tick.pitchHz);
        }
        if (c.partial)
            EXPECT_NEAR(octave / fundamental, 0.25, 0.02);
        else
            EXPECT_LT(octave / fundamental, 0.01);
        const double apart = levelDb(r) - levelDb(l);
        // A fully sided tick leaves the far channel near silent, where levelDb's floor governs, so
        // only a lower bound on the gap holds.
        if (std::abs(c.rightOverLeftDb) >= 60)
            EXPECT_GE(std::abs(apart), 60) << apart;
        else
            EXPECT_NEAR(apart, c.rightOverLeftDb, 0.5);
    }
}

TEST(CueSynth, APanGlidesOverTwentyMilliseconds)
{
    CueSynth synth;
    const CueDirection rule;
    synth.setDirection(rule.forAngle(-90));
    synth.setCue(CueRule::forDistance(2.0, CueRule::defaultRange)); // the tone
    render(synth, 0.1);
    synth.setDirection(rule.forAngle(90));
    const auto frames = render(synth, 0.1);
    const auto r = channel(frames, 1);
    // The right channel's peak in each millisecond rises steadily to full over the glide.
    std::vector<double> peaks;
    const std::size_t ms = rate / 1000;
    for (std::size_t at = 0; at + ms <= r.size(); at += ms) {
        int peak = 0;
        for (std::size_t i = at; i < at + ms; ++i)
            peak = std::max(peak, std::abs(int(r[i])));
        // Dividing by full scale and the synth's level makes 1.0 the channel's full gain.
        peaks.push_back(peak / 32767.0 / CueSynth::level);
    }
    EXPECT_LT(peaks[0], 0.1);
    EXPECT_NEAR(peaks[10], 0.5, 0.1);
    EXPECT_GT(peaks[21], 0.97);
    for (std::size_t i = 1; i < 20; ++i)
        EXPECT_LT(peaks[i] - peaks[i - 1], 0.1) << i;
    EXPECT_GT(peaks.back(), 0.97);
    // A glide that starts midway goes on from where the gains are, not from the old end.
    synth.setDirection(rule.forAngle(-90));
    render(synth, 0.01);
    synth.setDirection(rule.forAngle(90));
    const auto back = channel(render(synth, 0.002), 1);
    int peak = 0;
    for (const std::int16_t s : back)
        peak = std::max(peak, std::abs(int(s)));
    EXPECT_GT(peak / 32767.0 / CueSynth::level, 0.4);
}

TEST(CueSynth, AWriteHoldsATickAndTheSilenceAfterIt)
{
    CueSynth synth;
    const CueRule::Cue cue = CueRule::forDistance(75.0, CueRule::defaultRange);
    synth.setCue(cue);
    // One tick interval in frames, rounded up.
    const std::size_t period = std::size_t(std::ceil(cue.intervalSeconds * rate));
    EXPECT_EQ(synth.framesToNextTick(rate), period);
    // The answer is capped at the limit passed in.
    EXPECT_EQ(synth.framesToNextTick(1000), 1000u);
    std::vector<std::int16_t> frames(1000 * 2);
    synth.render(frames);
    // Rendering 1000 frames brings the next tick 1000 frames nearer.
    EXPECT_EQ(synth.framesToNextTick(rate), period - 1000);
    synth.setCue(CueRule::forDistance(2.0, CueRule::defaultRange));
    // A tone has no next tick, so the whole limit comes back.
    EXPECT_EQ(synth.framesToNextTick(500), 500u);
}

} // namespace
