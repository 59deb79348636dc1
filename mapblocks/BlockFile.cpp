/*
 * Lays out, writes and checks DDS files holding BC1 (DXT1) blocks with a full mipmap chain. levels
 * lists every level from the given size down to 1 x 1, each with its byte offset in the file.
 * header writes the fields that describe such a file. parse reads those fields back, refuses
 * anything that disagrees with them, and returns the same layout, so a writer and a reader agree
 * on where each level's blocks lie.
 */
#include "mapblocks/BlockFile.h"

#include <algorithm>

namespace mapblocks {

namespace {

// The layout of DDS_HEADER and DDS_PIXELFORMAT (Microsoft's "DDS File Layout"), as offsets from
// the start of the file, after its four-byte magic "DDS ".
constexpr std::size_t magicBytes = 4;
constexpr std::size_t sizeAt = 4;
constexpr std::size_t flagsAt = 8;
constexpr std::size_t heightAt = 12;
constexpr std::size_t widthAt = 16;
constexpr std::size_t linearSizeAt = 20;
constexpr std::size_t mipMapCountAt = 28;
constexpr std::size_t pixelFormatAt = 76;
constexpr std::size_t pixelFlagsAt = 80;
constexpr std::size_t fourCCAt = 84;
constexpr std::size_t capsAt = 108;

constexpr std::uint32_t headerSize = 124;
constexpr std::uint32_t pixelFormatSize = 32;
constexpr std::uint32_t flagCaps = 0x1, flagHeight = 0x2, flagWidth = 0x4, flagPixelFormat = 0x1000,
                        flagMipMapCount = 0x20000, flagLinearSize = 0x80000;
constexpr std::uint32_t pixelFourCC = 0x4;
constexpr std::uint32_t capsComplex = 0x8, capsTexture = 0x1000, capsMipMap = 0x400000;

// Packs the four characters little-endian, first character in the lowest byte, so the value equals
// what get reads from the same four bytes in a file.
constexpr std::uint32_t fourCC(const char (&text)[5])
{
    return std::uint32_t(std::uint8_t(text[0])) | (std::uint32_t(std::uint8_t(text[1])) << 8) |
           (std::uint32_t(std::uint8_t(text[2])) << 16) |
           (std::uint32_t(std::uint8_t(text[3])) << 24);
}

constexpr std::uint32_t magic = fourCC("DDS ");
constexpr std::uint32_t dxt1 = fourCC("DXT1");

// put and get read and write little-endian whatever the host's byte order. They do no bounds
// check: the caller keeps at + 4 within the bytes.
void put(std::vector<std::uint8_t> &bytes, std::size_t at, std::uint32_t value)
{
    for (std::size_t i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t get(std::span<const std::uint8_t> bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value |= std::uint32_t(bytes[at + i]) << (8 * i);
    return value;
}

} // namespace

std::size_t BlockFile::blocksBytes(int width, int height)
{
    // Partial blocks round up: a 5 x 3 level takes 2 x 1 blocks.
    return std::size_t((width + 3) / 4) * std::size_t((height + 3) / 4) * blockBytes;
}

std::vector<BlockLevel> BlockFile::levels(int width, int height)
{
    std::vector<BlockLevel> result;
    // Levels start after the header, so each offset counts from the start of the file.
    std::size_t offset = headerBytes;
    for (;;) {
        const std::size_t size = blocksBytes(width, height);
        result.push_back({width, height, offset, size});
        offset += size;
        // The check comes after the push, so the 1 x 1 level is always listed, and a 1 x 1 image
        // has exactly one level.
        if (width == 1 && height == 1)
            return result;
        // Halving floors and never drops below 1. 8 x 2 gives 8 x 2, 4 x 1, 2 x 1 and 1 x 1.
        width = std::max(1, width / 2);
        height = std::max(1, height / 2);
    }
}

std::vector<std::uint8_t> BlockFile::header(int width, int height)
{
    std::vector<std::uint8_t> bytes(headerBytes, 0);
    put(bytes, 0, magic);
    put(bytes, sizeAt, headerSize);
    put(bytes, flagsAt,
        flagCaps | flagHeight | flagWidth | flagPixelFormat | flagMipMapCount | flagLinearSize);
    put(bytes, heightAt, std::uint32_t(height));
    put(bytes, widthAt, std::uint32_t(width));
    // The linear size is that of the top level only. The mipmap count is the whole chain down to 1
    // x 1.
    put(bytes, linearSizeAt, std::uint32_t(blocksBytes(width, height)));
    put(bytes, mipMapCountAt, std::uint32_t(levels(width, height).size()));
    put(bytes, pixelFormatAt, pixelFormatSize);
    put(bytes, pixelFlagsAt, pixelFourCC);
    put(bytes, fourCCAt, dxt1);
    put(bytes, capsAt, capsComplex | capsTexture | capsMipMap);
    return bytes;
}

std::vector<BlockLevel> BlockFile::parse(std::span<const std::uint8_t> file, std::string *error)
{
    return parse(file, file.size(), error);
}

// Only the header is read from file, so a caller may pass just its leading bytes together with the
// real size of the file.
std::vector<BlockLevel> BlockFile::parse(std::span<const std::uint8_t> file, std::uint64_t fileSize,
                                         std::string *error)
{
    // An empty result always means refusal. The reason is stored only when error is given.
    const auto refuse = [error](std::string reason) {
        if (error)
            *error = std::move(reason);
        return std::vector<BlockLevel>();
    };
    // The length test comes first, so no get reads past the span.
    if (file.size() < headerBytes || get(file, 0) != magic || get(file, sizeAt) != headerSize)
        return refuse("not a DDS file");
    if (!(get(file, pixelFlagsAt) & pixelFourCC) || get(file, fourCCAt) != dxt1)
        return refuse("not BC1 (DXT1) blocks");
    const std::uint32_t width = get(file, widthAt);
    const std::uint32_t height = get(file, heightAt);
    if (width == 0 || height == 0 || width > maxEdge || height > maxEdge)
        return refuse("a size of " + std::to_string(width) + " x " + std::to_string(height));
    std::vector<BlockLevel> result = levels(int(width), int(height));
    // Without the mipmap-count flag the count is taken as 1. Since levels always builds the full
    // chain, that matches only a 1 x 1 image: a 4 x 4 file without the flag is refused as 1 of 3
    // levels.
    const std::uint32_t count =
        (get(file, flagsAt) & flagMipMapCount) ? get(file, mipMapCountAt) : 1;
    if (count != result.size())
        return refuse(std::to_string(count) + " mipmap levels of " + std::to_string(result.size()));
    // Bytes after the last level are allowed.
    const std::size_t needed = result.back().offset + result.back().size;
    if (fileSize < needed)
        return refuse("cut short: " + std::to_string(fileSize) + " bytes of " +
                      std::to_string(needed));
    return result;
}

} // namespace mapblocks
