#pragma once

#include "mkmap/Texture.h"

#include <cstdint>
#include <span>
#include <vector>

namespace mkmap {

// Reads a RenderWare texture dictionary: chunks of a 12-byte header (type, size, library stamp),
// the dictionary (0x16) holding a struct (0x01) with the texture count, then texture natives
// (0x15) whose structs hold the PC (platform 9) texture layout.
class TextureDictionary
{
public:
    static constexpr std::uint32_t structChunk = 0x01;
    static constexpr std::uint32_t extensionChunk = 0x03;
    static constexpr std::uint32_t textureNativeChunk = 0x15;
    static constexpr std::uint32_t dictionaryChunk = 0x16;
    static constexpr std::uint32_t platformPc = 9;

    // Throws MapError naming the field that does not fit or is not understood.
    static std::vector<Texture> parse(std::span<const std::uint8_t> bytes);
};

} // namespace mkmap
