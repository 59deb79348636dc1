/*
 * A cursor over a byte span. bytes checks each request against what remains, throws MapError
 * naming the field and the offset, and advances. u8, u16 and u32 build on it and assemble values
 * little-endian.
 */
#include "mkmap/ByteReader.h"

#include "mkmap/MapError.h"

namespace mkmap {

std::span<const std::uint8_t> ByteReader::bytes(std::size_t count, const char *what)
{
    // Compared with remaining() rather than m_offset + count, so a huge count cannot wrap around.
    if (count > remaining()) {
        throw MapError(std::string(what) + " needs " + std::to_string(count) + " bytes at offset " +
                       std::to_string(m_offset) + ", but only " + std::to_string(remaining()) +
                       " remain");
    }
    const auto part = m_bytes.subspan(m_offset, count);
    m_offset += count;
    return part;
}

std::uint8_t ByteReader::u8(const char *what)
{
    return bytes(1, what)[0];
}

std::uint16_t ByteReader::u16(const char *what)
{
    const auto b = bytes(2, what);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint32_t ByteReader::u32(const char *what)
{
    const auto b = bytes(4, what);
    return std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) |
           (std::uint32_t{b[3]} << 24);
}

} // namespace mkmap
