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
        format.nChannels = 1;
        format.nSamplesPerSec = sampleRate;
        format.wBitsPerSample = 16;
        format.nBlockAlign = 2;
        format.nAvgBytesPerSec = sampleRate * 2;
        const MMRESULT result = waveOutOpen(&m_device, WAVE_MAPPER, &format,
                                            reinterpret_cast<DWORD_PTR>(m_done), 0, CALLBACK_EVENT);
        if (result != MMSYSERR_NOERROR) {
            m_device = nullptr;
            close();
            return waveText(result);
        }
        return {};
    }

    std::string write(std::span<const std::int16_t> samples) override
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
        free->samples.assign(samples.begin(), samples.end());
        free->header = WAVEHDR{};
        free->header.lpData = reinterpret_cast<LPSTR>(free->samples.data());
        free->header.dwBufferLength = static_cast<DWORD>(samples.size_bytes());
        MMRESULT result = waveOutPrepareHeader(m_device, &free->header, sizeof(WAVEHDR));
        if (result == MMSYSERR_NOERROR)
            result = waveOutWrite(m_device, &free->header, sizeof(WAVEHDR));
        return result == MMSYSERR_NOERROR ? std::string() : waveText(result);
    }

private:
    struct Buffer
    {
        WAVEHDR header{};
        std::vector<std::int16_t> samples;
    };

    HWAVEOUT m_device = nullptr;
    HANDLE m_done = nullptr;
    // Three chunks, 120 ms, queued: less runs dry between the writer's turns on a busy machine
    // (and under Wine), and a tick then comes late and broken.
    std::array<Buffer, 3> m_buffers;
};

} // namespace

std::unique_ptr<SoundOutput> SoundOutput::createPlatform()
{
    return std::make_unique<WaveOutput>();
}

} // namespace sound
