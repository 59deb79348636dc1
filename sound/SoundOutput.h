#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace sound {

// The one road to the speakers: mono 16-bit samples at a fixed rate. One provider per platform.
class SoundOutput
{
public:
    static constexpr int sampleRate = 44100;

    virtual ~SoundOutput() = default;

    // Empty when the device is open; otherwise why it could not be.
    virtual std::string open() = 0;
    // Plays the samples after those written before; blocks while the device's buffer is full, so
    // that the writer runs at the pace of the sound. Empty, or why the device failed.
    virtual std::string write(std::span<const std::int16_t> samples) = 0;
    // Lets go of the device; open may follow again.
    virtual void close() = 0;

    // The provider of the platform this was built for.
    static std::unique_ptr<SoundOutput> createPlatform();
};

} // namespace sound
