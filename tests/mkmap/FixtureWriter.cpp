/*
 * These helpers write the binary fixtures the mkmap tests read. tile fills one texture's pixels in
 * one of five formats, in a single colour with its top-left quarter in a marker colour.
 * textureNative wraps a tile's fields in nested chunks, dictionary wraps those natives in a
 * further chunk, and archive packs named entries into 2048-byte sectors behind a directory.
 * radarTiles combines these into the 144 tiles the tests expect, together with one unrelated
 * entry.
 */
#include "tests/mkmap/FixtureWriter.h"

#include <algorithm>

namespace fixture {

namespace {

void u8(Bytes &b, unsigned v)
{
    b.push_back(static_cast<std::uint8_t>(v));
}

// Every multi-byte value is little-endian, low byte first; u32 builds on u16, which builds on u8.
void u16(Bytes &b, unsigned v)
{
    u8(b, v & 0xff);
    u8(b, (v >> 8) & 0xff);
}

void u32(Bytes &b, std::uint32_t v)
{
    u16(b, v & 0xffff);
    u16(b, v >> 16);
}

void append(Bytes &b, const Bytes &more)
{
    b.insert(b.end(), more.begin(), more.end());
}

// Pads with zero bytes up to size, or cuts the text off at size, leaving no terminator when the
// text fills the field.
void fixedText(Bytes &b, const std::string &text, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i)
        u8(b, i < text.size() ? static_cast<unsigned char>(text[i]) : 0);
}

// The header is type, body length (which leaves out these 12 header bytes), and a constant; a
// chunk's body may itself hold chunks.
Bytes chunk(std::uint32_t type, const Bytes &body)
{
    Bytes b;
    u32(b, type);
    u32(b, static_cast<std::uint32_t>(body.size()));
    u32(b, 0x1803ffff);
    append(b, body);
    return b;
}

// The first character goes into the lowest byte, so written little-endian the four bytes come out
// in the text's order.
constexpr std::uint32_t fourCC(const char (&text)[5])
{
    return std::uint32_t(std::uint8_t(text[0])) | (std::uint32_t(std::uint8_t(text[1])) << 8) |
           (std::uint32_t(std::uint8_t(text[2])) << 16) |
           (std::uint32_t(std::uint8_t(text[3])) << 24);
}

// Each channel is rounded to the nearest of 32 or 64 steps: red 255 gives (7905 + 127) / 255 = 31,
// and red 128 gives 4095 / 255 = 16.
unsigned rgb565(QColor c)
{
    const unsigned r = unsigned(c.red() * 31 + 127) / 255;
    const unsigned g = unsigned(c.green() * 63 + 127) / 255;
    const unsigned b = unsigned(c.blue() * 31 + 127) / 255;
    return (r << 11) | (g << 5) | b;
}

// One DXT colour block showing c everywhere: the second colour is black so the block is in
// four-colour mode, every index picks the first.
void colourBlock(Bytes &b, QColor c)
{
    u16(b, rgb565(c));
    u16(b, 0);
    u32(b, 0);
}

// The marker is the top-left quarter. DXT tiles pass block corners here, so a whole 4 x 4 block is
// either marker or colour.
bool inMarker(int x, int y, int edge)
{
    return x < edge / 2 && y < edge / 2;
}

} // namespace

TextureFields FixtureWriter::tile(TileFormat format, QColor colour, QColor marker, int edge)
{
    TextureFields t;
    t.width = edge;
    t.height = edge;
    switch (format) {
    case TileFormat::Dxt1:
    case TileFormat::Dxt3: {
        const bool three = format == TileFormat::Dxt3;
        t.rasterFormat = three ? 0x0300 : 0x0200;
        t.d3dFormat = three ? fourCC("DXT3") : fourCC("DXT1");
        t.depth = 16;
        t.flags = 0x08;
        for (int by = 0; by < edge; by += 4)
            for (int bx = 0; bx < edge; bx += 4) {
                // Each DXT3 block starts with 8 bytes of explicit alpha, all 0xff for full
                // opacity, which makes it 16 bytes where a DXT1 block is 8.
                if (three)
                    for (int i = 0; i < 8; ++i)
                        u8(t.level0, 0xff);
                colourBlock(t.level0, inMarker(bx, by, edge) ? marker : colour);
            }
        break;
    }
    case TileFormat::Bgra8888:
    case TileFormat::Bgr888:
        t.rasterFormat = format == TileFormat::Bgra8888 ? 0x0500 : 0x0600;
        t.d3dFormat = format == TileFormat::Bgra8888 ? 21 : 22;
        t.depth = 32;
        for (int y = 0; y < edge; ++y)
            for (int x = 0; x < edge; ++x) {
                const QColor c = inMarker(x, y, edge) ? marker : colour;
                u8(t.level0, unsigned(c.blue()));
                u8(t.level0, unsigned(c.green()));
                u8(t.level0, unsigned(c.red()));
                // 888 leaves the fourth byte unused; zero shows that it is ignored.
                u8(t.level0, format == TileFormat::Bgra8888 ? 255 : 0);
            }
        break;
    case TileFormat::Palette8:
        t.rasterFormat = 0x2000 | 0x0500;
        t.d3dFormat = 41;
        t.depth = 8;
        // The palette has 256 RGBA entries, with index 7 the tile colour, 200 the marker, and the
        // rest black; level0 then holds one index per pixel.
        for (int i = 0; i < 256; ++i) {
            const QColor c = i == 7 ? colour : i == 200 ? marker : QColor(Qt::black);
            for (int v : {c.red(), c.green(), c.blue(), 255})
                u8(t.palette, unsigned(v));
        }
        for (int y = 0; y < edge; ++y)
            for (int x = 0; x < edge; ++x)
                u8(t.level0, inMarker(x, y, edge) ? 200 : 7);
        break;
    }
    return t;
}

// The fields are written in the order read back, with the level's length just before its bytes.
Bytes FixtureWriter::textureNative(const TextureFields &t)
{
    Bytes s;
    u32(s, t.platform);
    u32(s, 0x1106);
    fixedText(s, t.name, 32);
    fixedText(s, "", 32);
    u32(s, t.rasterFormat);
    u32(s, t.d3dFormat);
    u16(s, unsigned(t.width));
    u16(s, unsigned(t.height));
    u8(s, unsigned(t.depth));
    u8(s, unsigned(t.levels));
    u8(s, 4);
    u8(s, t.flags);
    append(s, t.palette);
    // A negative level0Size writes the true length; any other value is written as it stands, even
    // when it disagrees with the bytes that follow.
    u32(s, t.level0Size >= 0 ? std::uint32_t(t.level0Size) : std::uint32_t(t.level0.size()));
    append(s, t.level0);
    // The struct chunk and an empty 0x03 chunk are nested inside the 0x15 chunk, which is
    // returned.
    Bytes native = chunk(0x01, s);
    append(native, chunk(0x03, {}));
    return chunk(0x15, native);
}

Bytes FixtureWriter::dictionary(const std::vector<Bytes> &natives, int count)
{
    Bytes info;
    // As with level0Size, a negative count writes the real number of natives, and any other value
    // is written unchanged.
    u16(info, count >= 0 ? unsigned(count) : unsigned(natives.size()));
    u16(info, 0);
    Bytes body = chunk(0x01, info);
    for (const Bytes &n : natives)
        append(body, n);
    append(body, chunk(0x03, {}));
    return chunk(0x16, body);
}

Bytes FixtureWriter::archive(const std::vector<ArchiveEntry> &entries)
{
    constexpr std::size_t sector = 2048;
    // The directory is an 8-byte tag and count, then 32 bytes per entry. radarTiles' 145 entries
    // take 8 + 145 * 32 = 4648 bytes, which rounds up to 3 sectors, so the first data starts at
    // sector 3.
    const std::size_t directoryEnd = 8 + entries.size() * 32;
    std::size_t next = (directoryEnd + sector - 1) / sector;
    Bytes b{'V', 'E', 'R', '2'};
    u32(b, std::uint32_t(entries.size()));
    std::vector<std::size_t> starts;
    for (const ArchiveEntry &e : entries) {
        // An entry's length rounds up to whole sectors; an empty entry takes 0 sectors and shares
        // its start with the next one.
        const std::size_t sectors = (e.data.size() + sector - 1) / sector;
        starts.push_back(next);
        u32(b, std::uint32_t(next));
        u16(b, unsigned(sectors));
        u16(b, 0);
        fixedText(b, e.name, 24);
        next += sectors;
    }
    // The directory's own bytes come first; zeros fill the rest up to the last sector before the
    // entries' data is copied in.
    b.resize(next * sector, 0);
    for (std::size_t i = 0; i < entries.size(); ++i)
        std::copy(entries[i].data.begin(), entries[i].data.end(),
                  b.begin() + std::ptrdiff_t(starts[i] * sector));
    return b;
}

// Each of the 144 indices gets its own red and green from its column and row in a 12 x 12 grid:
// index 143 gives (218, 218, 180).
QColor FixtureWriter::tileColour(int index)
{
    const int row = index / 12;
    const int col = index % 12;
    return QColor(20 + 18 * col, 20 + 18 * row, 60 + 40 * (index % 5));
}

TileFormat FixtureWriter::tileFormat(int index)
{
    static constexpr TileFormat formats[] = {TileFormat::Dxt1, TileFormat::Dxt3,
                                             TileFormat::Bgra8888, TileFormat::Palette8,
                                             TileFormat::Bgr888};
    // The formats repeat every five indices, so neighbouring tiles differ in format.
    return formats[index % 5];
}

std::vector<ArchiveEntry> FixtureWriter::radarTiles(int edge)
{
    std::vector<ArchiveEntry> entries;
    // Names in mixed case and an unrelated entry first: look-up is by name, not position.
    entries.push_back({"LAMBO.DFF", Bytes(100, 0x55)});
    for (int i = 0; i < 144; ++i) {
        TextureFields t = tile(tileFormat(i), tileColour(i), markerColour(), edge);
        // The index is padded to at least two digits, giving names radar00 through radar143.
        const std::string name =
            QStringLiteral("radar%1").arg(i, 2, 10, QLatin1Char('0')).toStdString();
        t.name = name;
        // Odd indices get a lowercase ".txd" name and even ones an uppercased ".TXD" name, while
        // the texture inside keeps the lowercase name.
        entries.push_back(
            {i % 2 ? name + ".txd" : QString::fromStdString(name).toUpper().toStdString() + ".TXD",
             dictionary({textureNative(t)})});
    }
    return entries;
}

void FixtureWriter::putU32(Bytes &bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.at(at + std::size_t(i)) = static_cast<std::uint8_t>(value >> (8 * i));
}

} // namespace fixture
