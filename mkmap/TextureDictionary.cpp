/*
 * Parses a texture dictionary from raw bytes into Texture values, keeping only what the PC layout
 * stores for each texture's largest level. chunk() takes a 12-byte header off a ByteReader, checks
 * the type and that the body fits, and returns the body. That body becomes a new ByteReader, so
 * each nesting level reads only its own bytes. parse goes from the dictionary to its struct (the
 * texture count) and then to that many texture natives, handing each one's struct to parseNative.
 * Every failure throws MapError, naming the field that was being read.
 */
#include "mkmap/TextureDictionary.h"

#include "mkmap/ByteReader.h"
#include "mkmap/MapError.h"

#include <algorithm>
#include <cstdio>

namespace mkmap {

namespace {

// Three 32-bit words: type, body size, and a library stamp that is read and ignored.
constexpr std::size_t chunkHeaderSize = 12;
// Both the texture name and the mask name fill fixed 32-byte fields.
constexpr std::size_t textureNameSize = 32;

// Gives chunk types in messages as hex, e.g. 0x16 as "0x16"; the longest 32-bit value takes 10
// characters plus the terminator, within 16.
std::string hex(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

// Reads a chunk header, checks its type and that its body fits, and returns the body.
std::span<const std::uint8_t> chunk(ByteReader &reader, std::uint32_t expectedType,
                                    const char *what)
{
    const std::uint32_t type = reader.u32(what);
    const std::uint32_t size = reader.u32(what);
    reader.u32(what);
    if (type != expectedType)
        throw MapError(std::string(what) + ": chunk type " + hex(type) + " where " +
                       hex(expectedType) + " was expected");
    // The size is checked here, before the bytes are taken, so the message can give both the
    // claimed size and what remains.
    if (size > reader.remaining())
        throw MapError(std::string(what) + ": chunk of " + std::to_string(size) +
                       " bytes, but only " + std::to_string(reader.remaining()) + " remain");
    return reader.bytes(size, what);
}

// Keeps bytes up to the first zero; a field with no zero keeps all 32 bytes.
std::string fixedText(std::span<const std::uint8_t> bytes)
{
    const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    return std::string(bytes.begin(), end);
}

Texture parseNative(std::span<const std::uint8_t> body)
{
    ByteReader reader(body);
    Texture texture;
    // Only platform 9 is understood; any other layout is refused before its fields are read.
    const std::uint32_t platform = reader.u32("platform id");
    if (platform != TextureDictionary::platformPc)
        throw MapError("texture for platform " + std::to_string(platform) +
                       ", expected the PC's (9)");
    reader.u32("filter and addressing");
    texture.name = fixedText(reader.bytes(textureNameSize, "texture name"));
    // The mask name is skipped, not kept.
    reader.skip(textureNameSize, "mask name");
    texture.rasterFormat = reader.u32("raster format");
    texture.d3dFormat = reader.u32("Direct3D format");
    // Width and height come from 16-bit fields and depth and levels from 8-bit ones, so width is
    // at most 65535 and levels at most 255.
    texture.width = reader.u16("width");
    texture.height = reader.u16("height");
    texture.depth = reader.u8("depth");
    texture.levels = reader.u8("level count");
    reader.u8("raster type");
    texture.flags = reader.u8("flags");
    if (texture.width == 0 || texture.height == 0)
        throw MapError("texture " + texture.name + " has no pixels (" +
                       std::to_string(texture.width) + " x " + std::to_string(texture.height) +
                       ")");
    if (texture.levels == 0)
        throw MapError("texture " + texture.name + " has no levels");

    std::size_t paletteEntries = 0;
    // palette8 is tested first, so a format with both palette bits set takes 256 entries. Entries
    // are 4 bytes each: 1024 bytes for 256, 64 for 16.
    if (texture.rasterFormat & raster::palette8)
        paletteEntries = 256;
    else if (texture.rasterFormat & raster::palette4)
        paletteEntries = 16;
    if (paletteEntries != 0) {
        if (paletteEntries * 4 > reader.remaining())
            throw MapError("palette cut short: " + std::to_string(paletteEntries) +
                           " entries need " + std::to_string(paletteEntries * 4) + " bytes, only " +
                           std::to_string(reader.remaining()) + " remain");
        const auto palette = reader.bytes(paletteEntries * 4, "palette");
        texture.palette.assign(palette.begin(), palette.end());
    }
    // Only level 0 is read; any further mipmap levels stay unread in the struct body.
    const std::uint32_t levelSize = reader.u32("level 0 size");
    if (levelSize > reader.remaining())
        throw MapError("level 0 of " + texture.name + " holds " + std::to_string(levelSize) +
                       " bytes, but only " + std::to_string(reader.remaining()) + " remain");
    const auto pixels = reader.bytes(levelSize, "level 0");
    texture.pixels.assign(pixels.begin(), pixels.end());
    return texture;
}

} // namespace

std::vector<Texture> TextureDictionary::parse(std::span<const std::uint8_t> bytes)
{
    ByteReader file(bytes);
    ByteReader dictionary(chunk(file, dictionaryChunk, "texture dictionary"));
    ByteReader info(chunk(dictionary, structChunk, "dictionary struct"));
    const std::uint16_t count = info.u16("texture count");
    info.u16("device id");
    // Each texture takes at least a chunk header: a count beyond that is corrupt, whatever the
    // chunks hold.
    if (count * chunkHeaderSize > dictionary.remaining())
        throw MapError("texture count " + std::to_string(count) + " does not fit in the " +
                       std::to_string(dictionary.remaining()) + " bytes that follow");
    std::vector<Texture> textures;
    // Natives are taken from the dictionary in order. Anything after the count-th native is left
    // unread, for example an extension chunk.
    for (std::uint16_t i = 0; i < count; ++i) {
        ByteReader native(chunk(dictionary, textureNativeChunk, "texture native"));
        textures.push_back(parseNative(chunk(native, structChunk, "texture struct")));
    }
    return textures;
}

} // namespace mkmap
