#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mkmap {

// Raster format bits of a texture native.
namespace raster {
inline constexpr std::uint32_t formatMask = 0x0f00;
inline constexpr std::uint32_t format1555 = 0x0100;
inline constexpr std::uint32_t format565 = 0x0200;
inline constexpr std::uint32_t format4444 = 0x0300;
inline constexpr std::uint32_t formatLum8 = 0x0400;
inline constexpr std::uint32_t format8888 = 0x0500;
inline constexpr std::uint32_t format888 = 0x0600;
inline constexpr std::uint32_t format555 = 0x0a00;
inline constexpr std::uint32_t palette8 = 0x2000;
inline constexpr std::uint32_t palette4 = 0x4000;
inline constexpr std::uint32_t mipmaps = 0x8000;
} // namespace raster

// One texture of a dictionary as stored for the PC: its header fields, the palette (RGBA entries)
// if it has one, and the pixels of its largest level.
struct Texture
{
    std::string name;
    std::uint32_t rasterFormat = 0;
    std::uint32_t d3dFormat = 0;
    int width = 0;
    int height = 0;
    int depth = 0;
    int levels = 0;
    std::uint8_t flags = 0;
    std::vector<std::uint8_t> palette;
    std::vector<std::uint8_t> pixels;
};

} // namespace mkmap
