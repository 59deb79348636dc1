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
        const pa_sample_spec format{PA_SAMPLE_S16NE, sampleRate, 1};
        // The server's default buffer holds seconds; a tick must sound when the player gets near,
        // not two seconds later. A tenth of a second keeps up with a car, and a busy machine does
        // not break it up.
        const auto bytes = static_cast<std::uint32_t>(sampleRate * 2 * 100 / 1000);
        const pa_buffer_attr buffer{static_cast<std::uint32_t>(-1), bytes,
                                    static_cast<std::uint32_t>(-1), static_cast<std::uint32_t>(-1),
                                    static_cast<std::uint32_t>(-1)};
        int error = 0;
        m_stream = pa_simple_new(nullptr, "velmap", PA_STREAM_PLAYBACK, nullptr, "proximity sound",
                                 &format, nullptr, &buffer, &error);
        return m_stream != nullptr ? std::string() : std::string(pa_strerror(error));
    }

    std::string write(std::span<const std::int16_t> samples) override
    {
        int error = 0;
        if (pa_simple_write(m_stream, samples.data(), samples.size_bytes(), &error) < 0)
            return pa_strerror(error);
        return {};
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
