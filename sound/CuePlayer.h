#pragma once

#include "hunt/CueDirection.h"
#include "hunt/CueRule.h"
#include "sound/CueSynth.h"
#include "sound/SoundOutput.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace sound {

// Plays the cue on a thread of its own, so that neither a busy window nor a hidden one holds the
// sound up. The owner sets the cue at every look at the game.
class CuePlayer
{
public:
    // Each write wakes the thread and the sound server: one write holds a whole tick and the
    // silence after it, up to this long, and the thread sleeps until the device runs low. A cue
    // that changed is heard at the next write, within about a quarter of a second; the pan
    // glides anyway.
    static constexpr int longestWriteFrames = SoundOutput::sampleRate / 4;
    // Other sounds (the tone, the chime) in pieces this long.
    static constexpr int chunkFrames = SoundOutput::sampleRate / 25;
    // The thread writes again when the device holds no more than this: enough for a late
    // wake-up on a busy machine, and under Wine.
    static constexpr double leadSeconds = 0.08;

    explicit CuePlayer(std::unique_ptr<SoundOutput> output = SoundOutput::createPlatform());
    ~CuePlayer();
    CuePlayer(const CuePlayer &) = delete;
    CuePlayer &operator=(const CuePlayer &) = delete;

    // Opens the device and starts playing; empty when it plays, otherwise why there is no sound.
    std::string start();
    void stop();
    bool isPlaying() const;
    // Why the device stopped playing since start, or empty.
    std::string failure() const;

    void setCue(const hunt::CueRule::Cue &cue);
    void setDirection(const hunt::CueDirection::Direction &direction);
    void chime();

private:
    void run();

    std::unique_ptr<SoundOutput> m_output;
    CueSynth m_synth;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_running = false;
    bool m_stopping = false;
    std::string m_failure;
    std::thread m_thread;
};

} // namespace sound
