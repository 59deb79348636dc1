#pragma once

#include "tests/desktop/TestImages.h"

#include <QColor>
#include <QString>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>
#include <zlib.h>

// Writes large PNG maps quickly and in little memory: row by row, light compression, and a row
// equal to the one above costs a filter byte and zeros. A QImage of 16384 x 16384 would take
// 1 GB and a minute to save.
namespace largepng {

// The test map at any edge: the four quadrants of the test images (top left red, top right green,
// bottom left blue, bottom right yellow) and, in the middle eighth of the edge, stripes of one
// white texel in three, which mipmaps average to a dark grey and no filter without them does.

inline bool inStripes(int edge, int x, int y)
{
    const int lo = edge / 2 - edge / 16;
    const int hi = edge / 2 + edge / 16;
    return x >= lo && x < hi && y >= lo && y < hi;
}

inline void mapRow(int edge, int y, unsigned char *rgb)
{
    const auto fill = [rgb](int from, int to, QColor c) {
        for (int x = from; x < to; ++x) {
            rgb[3 * x] = static_cast<unsigned char>(c.red());
            rgb[3 * x + 1] = static_cast<unsigned char>(c.green());
            rgb[3 * x + 2] = static_cast<unsigned char>(c.blue());
        }
    };
    const bool top = y < edge / 2;
    fill(0, edge / 2, top ? testimages::topLeft : testimages::bottomLeft);
    fill(edge / 2, edge, top ? testimages::topRight : testimages::bottomRight);
    if (inStripes(edge, edge / 2, y)) {
        for (int x = edge / 2 - edge / 16; x < edge / 2 + edge / 16; ++x)
            fill(x, x + 1, x % 3 == 0 ? QColor(255, 255, 255) : QColor(0, 0, 0));
    }
}

class Writer
{
public:
    explicit Writer(std::FILE *file) : m_file(file) {}

    void chunk(const char *type, const unsigned char *data, std::size_t size)
    {
        unsigned char word[4];
        put32(word, static_cast<unsigned>(size));
        std::fwrite(word, 1, 4, m_file);
        std::fwrite(type, 1, 4, m_file);
        if (size)
            std::fwrite(data, 1, size, m_file);
        uLong crc = crc32(0, reinterpret_cast<const Bytef *>(type), 4);
        if (size)
            crc = crc32(crc, data, static_cast<uInt>(size));
        put32(word, static_cast<unsigned>(crc));
        std::fwrite(word, 1, 4, m_file);
    }

    static void put32(unsigned char *to, unsigned value)
    {
        to[0] = static_cast<unsigned char>(value >> 24);
        to[1] = static_cast<unsigned char>(value >> 16);
        to[2] = static_cast<unsigned char>(value >> 8);
        to[3] = static_cast<unsigned char>(value);
    }

private:
    std::FILE *m_file;
};

// An 8-bit RGB PNG of edge x edge pixels whose rows row(y, rgb) fills.
inline bool write(const QString &path, int edge,
                  const std::function<void(int, unsigned char *)> &row = {})
{
    std::FILE *file = std::fopen(path.toLocal8Bit().constData(), "wb");
    if (!file)
        return false;
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::fwrite(signature, 1, 8, file);
    Writer png(file);
    unsigned char header[13] = {};
    Writer::put32(header, static_cast<unsigned>(edge));
    Writer::put32(header + 4, static_cast<unsigned>(edge));
    header[8] = 8; // bits per channel
    header[9] = 2; // RGB
    png.chunk("IHDR", header, sizeof header);

    z_stream z{};
    deflateInit(&z, 1);
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(edge);
    std::vector<unsigned char> previous(rowBytes), current(rowBytes), line(rowBytes + 1);
    std::vector<unsigned char> out(1 << 20);
    const auto pump = [&](int flush) {
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            deflate(&z, flush);
            const std::size_t have = out.size() - z.avail_out;
            if (have)
                png.chunk("IDAT", out.data(), have);
        } while (z.avail_out == 0);
    };
    for (int y = 0; y < edge; ++y) {
        if (row)
            row(y, current.data());
        else
            mapRow(edge, y, current.data());
        const bool same = y > 0 && current == previous;
        line[0] = same ? 2 : 0; // the Up filter: the difference to the row above
        if (same)
            std::memset(line.data() + 1, 0, rowBytes);
        else
            std::memcpy(line.data() + 1, current.data(), rowBytes);
        z.next_in = line.data();
        z.avail_in = static_cast<uInt>(line.size());
        pump(Z_NO_FLUSH);
        std::swap(previous, current);
    }
    pump(Z_FINISH);
    deflateEnd(&z);
    png.chunk("IEND", nullptr, 0);
    return std::fclose(file) == 0;
}

} // namespace largepng
