#include "sound/CueSynth.h"

#include "sound/SoundOutput.h"
#include "tests/sound/SoundFinder.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using hunt::CueRule;
using sound::CueSynth;
constexpr int rate = sound::SoundOutput::sampleRate;

std::vector<std::int16_t> render(CueSynth &synth, double seconds)
{
    std::vector<std::int16_t> samples(std::size_t(seconds * rate));
    synth.render(samples);
    return samples;
}

TEST(CueSynth, TicksAtTheRulesSpacingAndPitch)
{
    for (const double distance : {5.0, 75.0, 140.0}) {
        SCOPED_TRACE(distance);
        const CueRule::Cue cue = CueRule::forDistance(distance, CueRule::defaultRange);
        CueSynth synth;
        synth.setCue(cue);
        const auto found = findSounds(render(synth, 3.0), rate);
        ASSERT_GE(found.size(), 3u);
        EXPECT_NEAR(found.front().start, 0.0, 0.002); // at once after silence
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_NEAR(found[i].pitchHz, cue.pitchHz, 5.0);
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
    const auto tone = findSounds(render(synth, 1.0), rate);
    ASSERT_EQ(tone.size(), 1u);
    EXPECT_NEAR(tone[0].end - tone[0].start, 1.0, 0.01);
    EXPECT_NEAR(tone[0].pitchHz, CueRule::forDistance(2.0, 150).pitchHz, 5.0);

    // The tone fades out rather than stopping dead, and then there is nothing to write.
    synth.setCue({});
    EXPECT_FALSE(synth.isQuiet());
    render(synth, 2 * CueSynth::fadeSeconds);
    EXPECT_TRUE(synth.isQuiet());
    EXPECT_TRUE(findSounds(render(synth, 1.0), rate).empty());

    synth.chime();
    EXPECT_FALSE(synth.isQuiet());
    const auto chime = findSounds(render(synth, 1.0), rate);
    ASSERT_EQ(chime.size(), 2u);
    EXPECT_NEAR(chime[0].pitchHz, CueSynth::chimeLowHz, 10.0);
    EXPECT_NEAR(chime[1].pitchHz, CueSynth::chimeHighHz, 10.0);
    EXPECT_NEAR(chime[1].start - chime[0].start, CueSynth::chimeNoteSeconds, 0.006);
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
    const auto found = findSounds(samples, rate);
    ASSERT_GE(found.size(), 3u);
    EXPECT_NEAR(found[1].start, 0.4, 0.002);
    EXPECT_NEAR(found[2].start - found[1].start, 0.32, 0.001);
}

} // namespace
