#include "sound/CuePlayer.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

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

} // namespace
