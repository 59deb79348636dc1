#pragma once

namespace gamelink {

enum class GameRelease { Unknown, V10US, V10EU, V101US, V101EU, Steam30 };

constexpr bool isSupported(GameRelease release)
{
    return release == GameRelease::V10US || release == GameRelease::V10EU;
}

const char *releaseName(GameRelease release);

} // namespace gamelink
