#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace mkmap {

// A little-endian cursor over bytes that refuses to read past their end: every read names what it
// wanted and throws MapError when fewer bytes remain.
class ByteReader
{
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    std::uint8_t u8(const char *what);
    std::uint16_t u16(const char *what);
    std::uint32_t u32(const char *what);
    std::span<const std::uint8_t> bytes(std::size_t count, const char *what);
    void skip(std::size_t count, const char *what) { bytes(count, what); }

    std::size_t remaining() const { return m_bytes.size() - m_offset; }
    std::size_t offset() const { return m_offset; }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_offset = 0;
};

} // namespace mkmap
