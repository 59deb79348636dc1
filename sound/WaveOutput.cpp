#include "sound/SoundOutput.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
// mmsystem.h needs the types of windows.h before it.
// clang-format off
#include <windows.h>
#include <mmsystem.h>
// clang-format on

#include <array>
#include <cstdint>
#include <vector>

namespace sound {

namespace {

std::string waveText(MMRESULT result)
{
    std::array<char, MAXERRORLENGTH> text{};
    if (waveOutGetErrorTextA(result, text.data(), static_cast<UINT>(text.size())) !=
        MMSYSERR_NOERROR)
        return "waveOut error " + std::to_string(result);
    return text.data();
}

// The waveform API: a few buffers in turn, the device's event telling when one is played.
class WaveOutput final : public SoundOutput
{
public:
    ~WaveOutput() override { close(); }

    void close() override
    {
        if (m_device != nullptr) {
            waveOutReset(m_device);
            for (Buffer &buffer : m_buffers) {
                if (buffer.header.dwFlags & WHDR_PREPARED)
                    waveOutUnprepareHeader(m_device, &buffer.header, sizeof(WAVEHDR));
                buffer.header = WAVEHDR{};
            }
            waveOutClose(m_device);
            m_device = nullptr;
        }
        if (m_done != nullptr)
            CloseHandle(m_done);
        m_done = nullptr;
    }

    std::string open() override
    {
        close();
        m_done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (m_done == nullptr)
            return "no event for the sound device";
        WAVEFORMATEX format{};
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = channels;
        format.nSamplesPerSec = sampleRate;
        format.wBitsPerSample = 16;
        format.nBlockAlign = channels * 2;
        format.nAvgBytesPerSec = sampleRate * channels * 2;
        const MMRESULT result = waveOutOpen(&m_device, WAVE_MAPPER, &format,
                                            reinterpret_cast<DWORD_PTR>(m_done), 0, CALLBACK_EVENT);
        if (result != MMSYSERR_NOERROR) {
            m_device = nullptr;
            close();
            return waveText(result);
        }
        m_written = 0;
        return {};
    }

    std::string write(std::span<const std::int16_t> frames) override
    {
        Buffer *free = nullptr;
        while (free == nullptr) {
            for (Buffer &buffer : m_buffers) {
                if (!(buffer.header.dwFlags & WHDR_PREPARED) ||
                    (buffer.header.dwFlags & WHDR_DONE)) {
                    free = &buffer;
                    break;
                }
            }
            if (free == nullptr)
                WaitForSingleObject(m_done, INFINITE);
        }
        if (free->header.dwFlags & WHDR_PREPARED)
            waveOutUnprepareHeader(m_device, &free->header, sizeof(WAVEHDR));
        free->samples.assign(frames.begin(), frames.end());
        free->header = WAVEHDR{};
        free->header.lpData = reinterpret_cast<LPSTR>(free->samples.data());
        free->header.dwBufferLength = static_cast<DWORD>(frames.size_bytes());
        MMRESULT result = waveOutPrepareHeader(m_device, &free->header, sizeof(WAVEHDR));
        if (result == MMSYSERR_NOERROR)
            result = waveOutWrite(m_device, &free->header, sizeof(WAVEHDR));
        if (result != MMSYSERR_NOERROR)
            return waveText(result);
        m_written += static_cast<std::uint32_t>(frames.size() / channels);
        return {};
    }

    double queuedSeconds() override
    {
        MMTIME played{};
        played.wType = TIME_SAMPLES;
        if (m_device == nullptr ||
            waveOutGetPosition(m_device, &played, sizeof(played)) != MMSYSERR_NOERROR ||
            played.wType != TIME_SAMPLES)
            return -1.0;
        // The position counts frames since the device was opened, in 32 bits.
        const auto ahead = static_cast<std::uint32_t>(m_written - played.u.sample);
        return static_cast<double>(ahead) / sampleRate;
    }

private:
    struct Buffer
    {
        WAVEHDR header{};
        std::vector<std::int16_t> samples;
    };

    HWAVEOUT m_device = nullptr;
    // Frames written since the device was opened, on the position's 32-bit clock.
    std::uint32_t m_written = 0;
    HANDLE m_done = nullptr;
    // Three writes queued at most: the writer sleeps until the device runs low and then sends a
    // whole tick at once, and a device that runs dry between its turns on a busy machine (and
    // under Wine) makes a tick late and broken.
    std::array<Buffer, 3> m_buffers;
};

} // namespace

std::unique_ptr<SoundOutput> SoundOutput::createPlatform()
{
    return std::make_unique<WaveOutput>();
}

} // namespace sound
