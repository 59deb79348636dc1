/*
 * Turns a parsed texture into a QImage. A D3D format made of four code characters is taken as
 * compressed and handed to libsquish for DXT1 and DXT3. Otherwise the raster format bits choose an
 * 8-bit palette or a 32-bit BGRA path. Every other case throws MapError naming the format. Each
 * path checks that the pixel buffer is large enough for the texture's size before decoding, and
 * formatName gives the same names both for messages and for callers judging how a tile was stored.
 */
#include "mkmap/RasterDecoder.h"

#include "mkmap/MapError.h"

#include <cstdio>
#include <squish.h>

namespace mkmap {

namespace {

// The first character goes in the low byte, so a little-endian format code reads as its text.
constexpr std::uint32_t fourCC(char a, char b, char c, char d)
{
    return std::uint32_t(std::uint8_t(a)) | (std::uint32_t(std::uint8_t(b)) << 8) |
           (std::uint32_t(std::uint8_t(c)) << 16) | (std::uint32_t(std::uint8_t(d)) << 24);
}

constexpr std::uint32_t dxt1 = fourCC('D', 'X', 'T', '1');
constexpr std::uint32_t dxt3 = fourCC('D', 'X', 'T', '3');
constexpr std::uint8_t compressedFlag = 0x08;

// Only digits and upper-case letters pass in all four bytes, which tells a four-character code
// from a plain numeric format value, whose high bytes are zero.
bool isFourCC(std::uint32_t code)
{
    for (int i = 0; i < 4; ++i) {
        const auto c = static_cast<char>((code >> (8 * i)) & 0xff);
        if (c < '0' || c > 'Z' || (c > '9' && c < 'A'))
            return false;
    }
    return true;
}

std::string fourCCText(std::uint32_t code)
{
    std::string text;
    for (int i = 0; i < 4; ++i)
        text += static_cast<char>((code >> (8 * i)) & 0xff);
    return text;
}

std::string baseFormatName(std::uint32_t format)
{
    // Unknown base formats fall through and come out as hex, such as "0x0a00".
    switch (format & raster::formatMask) {
    case 0x0000:
        return "default";
    case raster::format1555:
        return "1555";
    case raster::format565:
        return "565";
    case raster::format4444:
        return "4444";
    case raster::formatLum8:
        return "LUM8";
    case raster::format8888:
        return "8888";
    case raster::format888:
        return "888";
    case raster::format555:
        return "555";
    }
    char text[16];
    std::snprintf(text, sizeof text, "0x%04x", format & raster::formatMask);
    return text;
}

void requireBytes(const Texture &texture, std::size_t needed)
{
    if (texture.pixels.size() < needed)
        throw MapError("texture " + texture.name + " (" + RasterDecoder::formatName(texture) +
                       ", " + std::to_string(texture.width) + " x " +
                       std::to_string(texture.height) + ") needs " + std::to_string(needed) +
                       " bytes of pixels, but holds " + std::to_string(texture.pixels.size()));
}

QImage decodeDxt(const Texture &texture, int flags)
{
    // squish counts 8 bytes per 4 x 4 block for DXT1 and 16 for DXT3: a 256 x 256 DXT1 texture
    // needs 64 * 64 * 8 = 32768 bytes.
    requireBytes(texture,
                 std::size_t(squish::GetStorageRequirements(texture.width, texture.height, flags)));
    QImage image(texture.width, texture.height, QImage::Format_RGBA8888);
    // The image's rows may be padded; squish writes them densely, so decode into a buffer.
    std::vector<squish::u8> rgba(std::size_t(texture.width) * std::size_t(texture.height) * 4);
    squish::DecompressImage(rgba.data(), texture.width, texture.height, texture.pixels.data(),
                            flags);
    const std::size_t rowBytes = std::size_t(texture.width) * 4;
    for (int y = 0; y < texture.height; ++y)
        std::copy_n(rgba.begin() + static_cast<std::ptrdiff_t>(std::size_t(y) * rowBytes), rowBytes,
                    image.scanLine(y));
    // Every decoder returns ARGB32, so callers see one format.
    return image.convertToFormat(QImage::Format_ARGB32);
}

QImage decodeBgra(const Texture &texture, bool hasAlpha)
{
    requireBytes(texture, std::size_t(texture.width) * std::size_t(texture.height) * 4);
    QImage image(texture.width, texture.height, QImage::Format_ARGB32);
    const std::uint8_t *p = texture.pixels.data();
    for (int y = 0; y < texture.height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        // Pixels are stored blue, green, red, alpha; an 888 texture still takes 4 bytes per pixel,
        // its fourth ignored and alpha set to 255.
        for (int x = 0; x < texture.width; ++x, p += 4)
            line[x] = qRgba(p[2], p[1], p[0], hasAlpha ? p[3] : 255);
    }
    return image;
}

QImage decodePalette8(const Texture &texture)
{
    // In a palette texture the base format bits describe the palette entries, not the pixels.
    const std::uint32_t entryFormat = texture.rasterFormat & raster::formatMask;
    if (entryFormat != raster::format8888 && entryFormat != raster::format888)
        throw MapError("texture " + texture.name + ": raster format " +
                       RasterDecoder::formatName(texture) + " is not supported");
    // 256 entries of 4 bytes let any index byte find an entry; 888 palettes are read as 4 bytes
    // per entry too.
    if (texture.palette.size() < 256 * 4)
        throw MapError("texture " + texture.name + ": palette cut short");
    requireBytes(texture, std::size_t(texture.width) * std::size_t(texture.height));
    const bool hasAlpha = entryFormat == raster::format8888;
    QImage image(texture.width, texture.height, QImage::Format_ARGB32);
    const std::uint8_t *index = texture.pixels.data();
    for (int y = 0; y < texture.height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < texture.width; ++x, ++index) {
            const std::uint8_t *entry = texture.palette.data() + std::size_t(*index) * 4;
            // Palette entries are red, green, blue, alpha, unlike the BGRA pixels of decodeBgra.
            line[x] = qRgba(entry[0], entry[1], entry[2], hasAlpha ? entry[3] : 255);
        }
    }
    return image;
}

} // namespace

std::string RasterDecoder::formatName(const Texture &texture)
{
    // A four-character code wins, so a DXT1 tile is named "DXT1" whatever its raster format bits
    // say.
    if (isFourCC(texture.d3dFormat))
        return fourCCText(texture.d3dFormat);
    std::string name = baseFormatName(texture.rasterFormat);
    if (texture.rasterFormat & raster::palette8)
        return "8-bit palette of " + name;
    if (texture.rasterFormat & raster::palette4)
        return "4-bit palette of " + name;
    return name;
}

QImage RasterDecoder::decode(const Texture &texture)
{
    if (isFourCC(texture.d3dFormat)) {
        if (texture.d3dFormat == dxt1)
            return decodeDxt(texture, squish::kDxt1);
        if (texture.d3dFormat == dxt3)
            return decodeDxt(texture, squish::kDxt3);
    } else if (!(texture.flags & compressedFlag)) {
        const std::uint32_t format = texture.rasterFormat;
        if (format & raster::palette8)
            return decodePalette8(texture);
        if (!(format & raster::palette4)) {
            if ((format & raster::formatMask) == raster::format8888)
                return decodeBgra(texture, true);
            if ((format & raster::formatMask) == raster::format888)
                return decodeBgra(texture, false);
        }
    }
    // Reached by other four-character codes, by textures flagged compressed without a code, by
    // 4-bit palettes and by base formats other than 8888 and 888.
    throw MapError("texture " + texture.name + ": raster format " + formatName(texture) +
                   " is not supported (DXT1, DXT3, 8888, 888 and 8-bit palettes are)");
}

} // namespace mkmap
