/*
 * Plays a synth on a worker thread that renders and writes to a sound output, with all shared
 * state under one mutex and a condition variable to wake the thread. start opens the device and
 * launches run; the setters change the synth under the lock. stop raises the stopping flag, joins
 * the thread and closes the device. A write error ends the thread and leaves its text in failure.
 */
#include "sound/CuePlayer.h"

#include <chrono>
#include <vector>

namespace sound {

CuePlayer::CuePlayer(std::unique_ptr<SoundOutput> output) : m_output(std::move(output)) {}

CuePlayer::~CuePlayer()
{
    stop();
}

std::string CuePlayer::start()
{
    // When not playing, stop first joins a thread that ended on a write error and closes the
    // device before it is opened again.
    if (isPlaying())
        return {};
    stop();
    if (!m_output)
        return "no sound device";
    if (std::string error = m_output->open(); !error.empty())
        return error;
    {
        const std::lock_guard lock(m_mutex);
        m_running = true;
        m_stopping = false;
        m_failure.clear();
        // A fresh synth, so no tick, tone or chime carries over from an earlier run.
        m_synth = CueSynth{};
    }
    m_thread = std::thread(&CuePlayer::run, this);
    return {};
}

void CuePlayer::stop()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    // Joinable only after a start, so stopping a player that never started closes nothing.
    if (m_thread.joinable()) {
        m_thread.join();
        m_output->close();
    }
    const std::lock_guard lock(m_mutex);
    m_running = false;
}

bool CuePlayer::isPlaying() const
{
    const std::lock_guard lock(m_mutex);
    return m_running;
}

std::string CuePlayer::failure() const
{
    const std::lock_guard lock(m_mutex);
    return m_failure;
}

void CuePlayer::setCue(const hunt::CueRule::Cue &cue)
{
    {
        const std::lock_guard lock(m_mutex);
        // An unchanged cue returns early, so setting it at every look costs no wake-up.
        if (m_synth.cue() == cue)
            return;
        m_synth.setCue(cue);
    }
    m_wake.notify_all();
}

void CuePlayer::setDirection(const hunt::CueDirection::Direction &direction)
{
    const std::lock_guard lock(m_mutex);
    // Heard from the next write on; a pan that waits for it wakes nobody.
    m_synth.setDirection(direction);
}

void CuePlayer::chime()
{
    {
        const std::lock_guard lock(m_mutex);
        m_synth.chime();
    }
    m_wake.notify_all();
}

void CuePlayer::run()
{
    std::vector<std::int16_t> buffer(std::size_t(longestWriteFrames) * SoundOutput::channels);
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Silence costs nothing: the device runs dry and the thread sleeps until a sound is due.
        m_wake.wait(lock, [this] { return m_stopping || !m_synth.isQuiet(); });
        if (m_stopping)
            return;
        const bool ticking = m_synth.cue().sound == hunt::CueRule::Sound::Ticks;
        const std::size_t frames =
            m_synth.framesToNextTick(ticking ? longestWriteFrames : chunkFrames);
        const std::span<std::int16_t> part(buffer.data(), frames * SoundOutput::channels);
        m_synth.render(part);
        // Unlocked during the write, so the setters are not held up by a device that blocks.
        lock.unlock();
        std::string error = m_output->write(part);
        const double queued = error.empty() ? m_output->queuedSeconds() : 0.0;
        lock.lock();
        if (!error.empty()) {
            m_failure = std::move(error);
            m_running = false;
            return;
        }
        // Sleeps until only about leadSeconds stay queued: with 0.3 s queued it waits 0.22 s.
        if (queued > leadSeconds) {
            // A sound after silence or a stop need not wait for the rest to play.
            const bool wasQuiet = m_synth.isQuiet();
            m_wake.wait_for(
                lock, std::chrono::duration<double>(queued - leadSeconds),
                [this, wasQuiet] { return m_stopping || (wasQuiet && !m_synth.isQuiet()); });
        }
    }
}

} // namespace sound
