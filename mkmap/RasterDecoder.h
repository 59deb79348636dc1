#pragma once

#include "mkmap/Texture.h"

#include <QImage>
#include <string>

namespace mkmap {

// Turns the largest level of a texture into an image: DXT1 and DXT3 (through libsquish), 8888 and
// 888 (stored B, G, R, A) and 8-bit paletted rasters. Anything else is refused by name.
class RasterDecoder
{
public:
    // Throws MapError for an unsupported format or pixel data shorter than the size needs.
    static QImage decode(const Texture &texture);
    // "DXT1", "8888", "8-bit palette of 8888", ...: how the texture is stored, for messages.
    static std::string formatName(const Texture &texture);
};

} // namespace mkmap
