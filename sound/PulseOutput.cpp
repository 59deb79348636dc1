#include "sound/SoundOutput.h"

#include <pulse/error.h>
#include <pulse/simple.h>

namespace sound {

namespace {

// PulseAudio's simple API, which PipeWire serves as well.
class PulseOutput final : public SoundOutput
{
public:
    ~PulseOutput() override { close(); }

    std::string open() override
    {
        close();
        const pa_sample_spec format{PA_SAMPLE_S16NE, sampleRate, channels};
        // The server's default buffer holds seconds; a tick must sound when the player gets near,
        // not two seconds later. The writer sends a whole tick and its silence at once and sleeps
        // until little is left, so the buffer holds the longest write and that rest; the server
        // asks for more once a write's worth is free, so about once a write rather than every
        // few milliseconds; and after the device ran dry a new tick starts at once.
        const auto bytesFor = [](double seconds) {
            return static_cast<std::uint32_t>(seconds * sampleRate) * channels * 2;
        };
        const pa_buffer_attr buffer{static_cast<std::uint32_t>(-1), bytesFor(0.4), bytesFor(0.01),
                                    bytesFor(0.2), static_cast<std::uint32_t>(-1)};
        int error = 0;
        m_stream = pa_simple_new(nullptr, "velmap", PA_STREAM_PLAYBACK, nullptr, "proximity sound",
                                 &format, nullptr, &buffer, &error);
        return m_stream != nullptr ? std::string() : std::string(pa_strerror(error));
    }

    std::string write(std::span<const std::int16_t> frames) override
    {
        int error = 0;
        if (pa_simple_write(m_stream, frames.data(), frames.size_bytes(), &error) < 0)
            return pa_strerror(error);
        return {};
    }

    double queuedSeconds() override
    {
        int error = 0;
        const pa_usec_t latency = pa_simple_get_latency(m_stream, &error);
        if (latency == static_cast<pa_usec_t>(-1))
            return -1.0;
        return static_cast<double>(latency) / 1e6;
    }

    void close() override
    {
        if (m_stream != nullptr)
            pa_simple_free(m_stream);
        m_stream = nullptr;
    }

private:
    pa_simple *m_stream = nullptr;
};

} // namespace

std::unique_ptr<SoundOutput> SoundOutput::createPlatform()
{
    return std::make_unique<PulseOutput>();
}

} // namespace sound
