#pragma once

#include <cstdint>
#include <span>
#include <vector>

// Finds the sounds in a mono recording: where each begins and ends and its pitch, so that a test
// can hold the spacing and pitch of ticks against the rule. A change of pitch within one sound
// (the chime's two notes) starts a new one.
struct FoundSound
{
    double start = 0.0; // seconds into the recording
    double end = 0.0;
    double pitchHz = 0.0;
};

std::vector<FoundSound> findSounds(std::span<const std::int16_t> samples, int rate);

// The same, on a clock of the test's own: the recording ended at endedAt seconds on it. The
// recorder starts a moment after the test asks it to, so the recording's length says where on the
// clock it began.
std::vector<FoundSound> findSoundsEndingAt(std::span<const std::int16_t> samples, int rate,
                                           double endedAt);

// The sounds at pitch (within 10 Hz) that begin between from and to seconds: their pitches, and
// the spacings between the starts of neighbours. A sound at another pitch between two breaks
// their pair.
struct TicksAt
{
    std::vector<double> pitches;
    std::vector<double> spacings;
};
TicksAt ticksAt(const std::vector<FoundSound> &sounds, double from, double to, double pitch);

// One channel of interleaved frames: 0 left, 1 right.
std::vector<std::int16_t> channel(std::span<const std::int16_t> frames, int which,
                                  int channels = 2);
// Both channels of interleaved stereo frames summed: what a mono device makes of a centred sound,
// at the level one channel has when the sound is fully to its side.
std::vector<std::int16_t> mixed(std::span<const std::int16_t> frames);
// The part of a recording from `from` to `to` seconds.
std::span<const std::int16_t> part(std::span<const std::int16_t> samples, int rate, double from,
                                   double to);
// The root-mean-square level in dB of full scale; very low for silence.
double levelDb(std::span<const std::int16_t> samples);
// The energy at one frequency (Goertzel's filter over a Hann window), so that a test can weigh
// a partial against its fundamental.
double energyAt(std::span<const std::int16_t> samples, int rate, double hz);
