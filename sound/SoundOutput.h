#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace sound {

// The one road to the speakers: 16-bit stereo frames (left, then right) at a fixed rate. A mono
// device gets the mix the sound server makes of them. One provider per platform.
class SoundOutput
{
public:
    static constexpr int sampleRate = 44100;
    static constexpr int channels = 2;

    virtual ~SoundOutput() = default;

    // Empty when the device is open; otherwise why it could not be.
    virtual std::string open() = 0;
    // Plays the frames after those written before; blocks while the device's buffer is full, so
    // that the writer runs at the pace of the sound. Empty, or why the device failed.
    virtual std::string write(std::span<const std::int16_t> frames) = 0;
    // Lets go of the device; open may follow again.
    virtual void close() = 0;
    // How long what was written still plays, in seconds, so that the writer may sleep until the
    // device runs low; negative when the device can't tell, and then the writer leans on write
    // blocking.
    virtual double queuedSeconds() { return -1.0; }

    // The provider of the platform this was built for.
    static std::unique_ptr<SoundOutput> createPlatform();
};

} // namespace sound
