#include "sound/CuePlayer.h"

#include "tests/sound/SoundFinder.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using hunt::CueRule;
using namespace std::chrono_literals;

// Keeps what it is given, at about the pace a device would take it.
struct Capture
{
    std::atomic<std::size_t> loudSamples{0};
    std::atomic<std::size_t> writes{0};
    std::atomic<bool> failWrites{false};
};

class FakeOutput final : public sound::SoundOutput
{
public:
    FakeOutput(Capture &capture, std::string openError)
        : m_capture(capture), m_openError(std::move(openError))
    {
    }
    std::string open() override { return m_openError; }
    std::string write(std::span<const std::int16_t> samples) override
    {
        std::this_thread::sleep_for(1ms);
        ++m_capture.writes;
        for (const std::int16_t s : samples)
            m_capture.loudSamples += std::abs(int(s)) > 1000 ? 1 : 0;
        return m_capture.failWrites ? "the device went away" : "";
    }
    void close() override {}

private:
    Capture &m_capture;
    std::string m_openError;
};

template <typename Condition> bool waitFor(Condition condition)
{
    for (int i = 0; i < 500 && !condition(); ++i)
        std::this_thread::sleep_for(2ms);
    return condition();
}

TEST(CuePlayer, PlaysOnItsThreadRestsInSilenceAndReportsFailures)
{
    Capture capture;
    sound::CuePlayer player(std::make_unique<FakeOutput>(capture, ""));
    ASSERT_EQ(player.start(), "");
    EXPECT_TRUE(player.isPlaying());

    // Nothing to play: nothing written.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(capture.writes, 0u);

    player.setCue(CueRule::forDistance(50.0, 150.0));
    EXPECT_TRUE(waitFor([&] { return capture.loudSamples > 0; }));
    player.setCue({});
    std::this_thread::sleep_for(50ms);
    const std::size_t afterSilence = capture.writes;
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(capture.writes, afterSilence);

    capture.failWrites = true;
    player.chime();
    EXPECT_TRUE(waitFor([&] { return !player.isPlaying(); }));
    EXPECT_EQ(player.failure(), "the device went away");
}

TEST(CuePlayer, ADeviceThatWillNotOpenSaysWhy)
{
    Capture capture;
    sound::CuePlayer player(std::make_unique<FakeOutput>(capture, "Connection refused"));
    EXPECT_EQ(player.start(), "Connection refused");
    EXPECT_FALSE(player.isPlaying());
}

// A device with a clock: it plays what was written at the sample rate from the first write on,
// keeps every frame, and tells how much is still to play.
class ClockedOutput final : public sound::SoundOutput
{
public:
    std::string open() override { return {}; }
    std::string write(std::span<const std::int16_t> frames) override
    {
        const std::lock_guard lock(m_mutex);
        const auto now = std::chrono::steady_clock::now();
        if (m_writes.empty())
            m_start = now;
        m_writes.push_back(now - m_start);
        // A device that ran dry plays the next write at once.
        const double played = std::chrono::duration<double>(now - m_start).count();
        m_playedAhead = std::max(m_playedAhead, played);
        m_playedAhead += double(frames.size() / channels) / sampleRate;
        m_frames.insert(m_frames.end(), frames.begin(), frames.end());
        return {};
    }
    void close() override {}
    double queuedSeconds() override
    {
        const std::lock_guard lock(m_mutex);
        const double played =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
        return std::max(0.0, m_playedAhead - played);
    }
    std::size_t writes() const
    {
        const std::lock_guard lock(m_mutex);
        return m_writes.size();
    }
    std::vector<std::int16_t> frames() const
    {
        const std::lock_guard lock(m_mutex);
        return m_frames;
    }

private:
    mutable std::mutex m_mutex;
    std::chrono::steady_clock::time_point m_start;
    std::vector<std::chrono::steady_clock::duration> m_writes;
    double m_playedAhead = 0.0;
    std::vector<std::int16_t> m_frames;
};

TEST(CuePlayer, WritesAWholeTickAtOnceAndSleepsUntilTheDeviceRunsLow)
{
    auto owned = std::make_unique<ClockedOutput>();
    ClockedOutput &output = *owned;
    sound::CuePlayer player(std::move(owned));
    ASSERT_EQ(player.start(), "");
    const CueRule::Cue cue = CueRule::forDistance(75.0, 150.0); // a tick every 0.575 s
    player.setCue(cue);
    std::this_thread::sleep_for(2300ms);
    player.stop();
    // In 40 ms pieces this took 58 writes; a tick and its silence of 0.575 s take three at most.
    const double periods = 2.3 / cue.intervalSeconds;
    EXPECT_LE(double(output.writes()), 3.0 * (periods + 1.0));
    EXPECT_GE(output.writes(), 4u);
    // Written whole, the ticks keep the rule's spacing to the sample.
    const std::vector<std::int16_t> frames = output.frames();
    const auto found = findSounds(channel(frames, 0), sound::SoundOutput::sampleRate);
    ASSERT_GE(found.size(), 4u);
    for (std::size_t i = 1; i < found.size(); ++i)
        EXPECT_NEAR(found[i].start - found[i - 1].start, cue.intervalSeconds, 0.001);
    // Nothing was written much further ahead than the longest write and the lead.
    EXPECT_LT(double(frames.size() / 2) / sound::SoundOutput::sampleRate, 2.3 + 0.4);
}

} // namespace
