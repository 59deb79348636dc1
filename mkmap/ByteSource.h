#pragma once

#include <cstdint>
#include <span>

namespace mkmap {

// Random access to the bytes of an archive, whether a file or a buffer.
class ByteSource
{
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // Fills out from offset; throws MapError if the range is not inside the source or a read fails.
    virtual void read(std::uint64_t offset, std::span<std::uint8_t> out) const = 0;
};

} // namespace mkmap
