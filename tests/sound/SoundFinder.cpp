#include "tests/sound/SoundFinder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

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
            const double at = double(i - 1) + double(-s[i - 1]) / double(s[i] - s[i - 1]);
            if (first < 0)
                first = at;
            last = at;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0.0;
    return double(crossings - 1) * rate / (last - first);
}

} // namespace

std::vector<FoundSound> findSounds(std::span<const std::int16_t> samples, int rate)
{
    const auto windowLength = std::size_t(windowSeconds * rate);
    std::vector<Window> windows;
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
        while (end < windows.size() && windows[end].sounding &&
               (windows[end].pitch == 0.0 || pitch == 0.0 ||
                std::abs(windows[end].pitch - pitch) < 0.1 * pitch)) {
            if (windows[end].pitch != 0.0)
                pitch = windows[end].pitch;
            ++end;
        }
        // The onset to the sample: the first loud sample from the window before on.
        std::size_t first = i * windowLength;
        const std::size_t from = i > 0 ? (i - 1) * windowLength : 0;
        for (std::size_t s = from; s < (i + 1) * windowLength; ++s) {
            if (std::abs(int(samples[s])) > loud) {
                first = s;
                break;
            }
        }
        FoundSound sound;
        sound.start = double(first) / rate;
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
