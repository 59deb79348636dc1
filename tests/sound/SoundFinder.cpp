/*
 * Finds sounds by cutting the samples into 5 ms windows, marking each window whose RMS exceeds
 * 1000 as sounding and giving it a zero-crossing pitch, then joining runs of sounding windows
 * whose pitch stays within 10 percent. Each run's start is sharpened to the first loud sample and
 * its pitch measured over the whole run. The other functions work on the result or on raw samples:
 * moving sounds onto an outside clock, picking ticks at one pitch, splitting and mixing stereo,
 * cutting by time, RMS level in dB and Goertzel energy at one frequency.
 */
#include "tests/sound/SoundFinder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// At 44100 Hz this gives 0.005 × 44100 = 220.5, truncated to 220 samples per window.
constexpr double windowSeconds = 0.005;
// Far below the cue's level, far above a null sink's silence.
constexpr double loud = 1000.0;

struct Window
{
    bool sounding = false;
    double pitch = 0.0;
};

// Pitch from the rising zero crossings, interpolated between samples.
double pitchOf(std::span<const std::int16_t> s, int rate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (std::size_t i = 1; i < s.size(); ++i) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            // Linear interpolation of where the signal meets zero: with -100 then 300 the crossing
            // lies 100/400 = 0.25 past sample i-1.
            const double at = double(i - 1) + double(-s[i - 1]) / double(s[i] - s[i - 1]);
            if (first < 0)
                first = at;
            last = at;
            ++crossings;
        }
    }
    // Fewer than two crossings make no whole cycle; 0 then stands for no pitch, which findSounds
    // treats as unknown.
    if (crossings < 2)
        return 0.0;
    // Whole cycles over the samples they span: five crossings 400 samples apart at 44100 Hz give 4
    // × 44100 / 400 = 441 Hz.
    return double(crossings - 1) * rate / (last - first);
}

} // namespace

std::vector<FoundSound> findSounds(std::span<const std::int16_t> samples, int rate)
{
    const auto windowLength = std::size_t(windowSeconds * rate);
    std::vector<Window> windows;
    // A trailing part shorter than a window is never examined.
    for (std::size_t at = 0; at + windowLength <= samples.size(); at += windowLength) {
        const auto part = samples.subspan(at, windowLength);
        double energy = 0.0;
        for (const std::int16_t s : part)
            energy += double(s) * s;
        const bool sounding = std::sqrt(energy / double(windowLength)) > loud;
        windows.push_back({sounding, sounding ? pitchOf(part, rate) : 0.0});
    }

    std::vector<FoundSound> found;
    std::size_t i = 0;
    while (i < windows.size()) {
        if (!windows[i].sounding) {
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        // A window at a fade may hold too few cycles for a pitch: it goes on the sound before.
        double pitch = windows[i].pitch;
        // A window joins the run if its pitch is unknown or within 10 percent of the last known
        // pitch; a larger jump starts a new sound.
        while (end < windows.size() && windows[end].sounding &&
               (windows[end].pitch == 0.0 || pitch == 0.0 ||
                std::abs(windows[end].pitch - pitch) < 0.1 * pitch)) {
            if (windows[end].pitch != 0.0)
                pitch = windows[end].pitch;
            ++end;
        }
        // The onset to the sample: the first loud sample from the window before on.
        std::size_t first = i * windowLength;
        // The onset is searched for from the previous window on, because a quiet window can still
        // hold the first loud samples. Window i's RMS is above loud, so it holds at least one such
        // sample and the search always ends with a hit.
        const std::size_t from = i > 0 ? (i - 1) * windowLength : 0;
        for (std::size_t s = from; s < (i + 1) * windowLength; ++s) {
            if (std::abs(int(samples[s])) > loud) {
                first = s;
                break;
            }
        }
        FoundSound sound;
        sound.start = double(first) / rate;
        // The end falls on a window boundary, so it is only known to one window.
        sound.end = double(end * windowLength) / rate;
        // The middle of the sound, away from its fades.
        const std::size_t middleFrom = i * windowLength;
        const std::size_t middleLength = (end - i) * windowLength;
        sound.pitchHz = pitchOf(samples.subspan(middleFrom, middleLength), rate);
        found.push_back(sound);
        i = end;
    }
    return found;
}

std::vector<FoundSound> findSoundsEndingAt(std::span<const std::int16_t> samples, int rate,
                                           double endedAt)
{
    std::vector<FoundSound> sounds = findSounds(samples, rate);
    // A 2 s recording that ended at 10.0 s on the test's clock began at 8.0 s, and every time is
    // shifted by that.
    const double began = endedAt - double(samples.size()) / rate;
    for (FoundSound &sound : sounds) {
        sound.start += began;
        sound.end += began;
    }
    return sounds;
}

TicksAt ticksAt(const std::vector<FoundSound> &sounds, double from, double to, double pitch)
{
    TicksAt ticks;
    const FoundSound *previous = nullptr;
    for (const FoundSound &sound : sounds) {
        // Sounds outside the time range are skipped without breaking a pair; only an off-pitch
        // sound inside it does.
        if (sound.start < from || sound.start > to)
            continue;
        if (std::abs(sound.pitchHz - pitch) > 10.0) {
            previous = nullptr;
            continue;
        }
        ticks.pitches.push_back(sound.pitchHz);
        if (previous)
            ticks.spacings.push_back(sound.start - previous->start);
        previous = &sound;
    }
    return ticks;
}

std::vector<std::int16_t> channel(std::span<const std::int16_t> frames, int which, int channels)
{
    std::vector<std::int16_t> out;
    out.reserve(frames.size() / std::size_t(channels));
    for (std::size_t i = std::size_t(which); i < frames.size(); i += std::size_t(channels))
        out.push_back(frames[i]);
    return out;
}

std::vector<std::int16_t> mixed(std::span<const std::int16_t> frames)
{
    std::vector<std::int16_t> mix(frames.size() / 2);
    for (std::size_t i = 0; i < mix.size(); ++i)
        mix[i] = std::int16_t(std::clamp(int(frames[2 * i]) + frames[2 * i + 1], -32768, 32767));
    return mix;
}

std::span<const std::int16_t> part(std::span<const std::int16_t> samples, int rate, double from,
                                   double to)
{
    // Both bounds are held to [0, size] and last to at least first, so a reversed or out-of-range
    // request gives an empty or trimmed span.
    const auto first = std::min(samples.size(), std::size_t(std::max(0.0, from) * rate));
    const auto last = std::clamp(std::size_t(std::max(0.0, to) * rate), first, samples.size());
    return samples.subspan(first, last - first);
}

double levelDb(std::span<const std::int16_t> samples)
{
    double energy = 0.0;
    for (const std::int16_t s : samples)
        energy += double(s) * s;
    const double rms = samples.empty() ? 0.0 : std::sqrt(energy / double(samples.size()));
    // Full-scale RMS of 32768 is 0 dB; the 1e-3 floor makes silence about -150 dB instead of minus
    // infinity.
    return 20.0 * std::log10(std::max(rms, 1e-3) / 32768.0);
}

double energyAt(std::span<const std::int16_t> samples, int rate, double hz)
{
    const double pi = 3.14159265358979323846;
    const double coefficient = 2.0 * std::cos(2.0 * pi * hz / rate);
    const double n = double(samples.size());
    double previous = 0.0, before = 0.0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Hann weight per sample; max(1, n-1) keeps a one-sample input from dividing by zero.
        const double window = 0.5 - 0.5 * std::cos(2.0 * pi * double(i) / std::max(1.0, n - 1));
        const double next = window * samples[i] + coefficient * previous - before;
        before = previous;
        previous = next;
    }
    // The Goertzel power of the final two filter states: squared magnitude at hz.
    return previous * previous + before * before - coefficient * previous * before;
}
