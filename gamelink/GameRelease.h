#pragma once

namespace gamelink {

enum class GameRelease {
    Unknown,
    V10US,
    V10EU,
    V101US,
    V101EU,
    Steam30,
    // The copies sold since December 2014, whose executable may be loaded anywhere.
    Steam2014,
    Steam2014LowViolence,
    RockstarLauncher,
    Steam2014R1,
};

constexpr bool isSupported(GameRelease release)
{
    return release == GameRelease::V10US || release == GameRelease::V10EU;
}

// The releases whose executable the 2014 rebuild made: no public reference gives their tables'
// addresses, so they are named but never read beyond the signature.
constexpr bool isRebuilt2014(GameRelease release)
{
    return release == GameRelease::Steam2014 || release == GameRelease::Steam2014LowViolence ||
           release == GameRelease::RockstarLauncher || release == GameRelease::Steam2014R1;
}

const char *releaseName(GameRelease release);

} // namespace gamelink
