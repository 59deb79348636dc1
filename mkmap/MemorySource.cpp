/*
 * Serves reads from a vector it owns, copying the requested range after checking that it lies
 * wholly inside.
 */
#include "mkmap/MemorySource.h"

#include "mkmap/MapError.h"

#include <algorithm>

namespace mkmap {

void MemorySource::read(std::uint64_t offset, std::span<std::uint8_t> out) const
{
    // offset is tested first, so the subtraction cannot wrap.
    if (offset > m_bytes.size() || out.size() > m_bytes.size() - offset)
        throw MapError("read of " + std::to_string(out.size()) + " bytes at " +
                       std::to_string(offset) + " is outside the data");
    std::copy_n(m_bytes.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
}

} // namespace mkmap
