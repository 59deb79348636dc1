#pragma once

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
    // Writes at most this much ahead of what is heard, on top of the device's own buffer. Each
    // write wakes the thread: 40 ms keeps the ticking cue near 1 % of a core where 10 ms took
    // half again as much, and a cue that changed is still heard within the tenth of a second
    // that a look at the game takes anyway.
    static constexpr int chunkFrames = SoundOutput::sampleRate / 25;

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
