#pragma once

#include <QColor>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

namespace fixture {

using Bytes = std::vector<std::uint8_t>;

enum class TileFormat { Dxt1, Dxt3, Bgra8888, Bgr888, Palette8 };

// Every header field of a PC texture native, written as given: corrupt textures are made by
// changing a field.
struct TextureFields
{
    std::uint32_t platform = 9;
    std::string name = "radar00";
    std::uint32_t rasterFormat = 0;
    std::uint32_t d3dFormat = 0;
    int width = 0;
    int height = 0;
    int depth = 0;
    int levels = 1;
    std::uint8_t flags = 0;
    Bytes palette;
    Bytes level0;
    // Overrides the stored size of level 0 when set.
    std::int64_t level0Size = -1;
};

struct ArchiveEntry
{
    std::string name;
    Bytes data;
};

// Writes small game files: textures, texture dictionaries and version 2 archives.
class FixtureWriter
{
public:
    // A square tile of the given colour whose top-left (north-west) quadrant is the marker.
    static TextureFields tile(TileFormat format, QColor colour, QColor marker, int edge = 16);
    static Bytes textureNative(const TextureFields &texture);
    // A dictionary holding the natives; count overrides the stored texture count when set.
    static Bytes dictionary(const std::vector<Bytes> &natives, int count = -1);
    static Bytes archive(const std::vector<ArchiveEntry> &entries);

    // The 144 radar tiles, formats cycling through all five, each with tileColour(i).
    static std::vector<ArchiveEntry> radarTiles(int edge = 16);
    static QColor tileColour(int index);
    static QColor markerColour() { return QColor(255, 255, 255); }
    static TileFormat tileFormat(int index);

    static void putU32(Bytes &bytes, std::size_t at, std::uint32_t value);
};

} // namespace fixture
