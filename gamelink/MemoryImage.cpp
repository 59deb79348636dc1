/*
 * Keeps a fake address space for tests as byte regions keyed by start address that never overlap.
 * map adds a zero-filled region, markUnreadable lists ranges that read and write refuse, and find
 * locates the one region holding a whole range. read and write work only between an attach that
 * returned Attached and the next close, and log every attempt with its outcome. peek and poke
 * ignore both the open state and the unreadable ranges.
 */
#include "gamelink/MemoryImage.h"

#include <cstring>
#include <stdexcept>

namespace gamelink {

namespace {

// Half-open ranges in 64 bits, so a range that ends at 4 GiB neither wraps nor overflows.
bool overlaps(std::uint64_t a, std::uint64_t aSize, std::uint64_t b, std::uint64_t bSize)
{
    // Ranges that only touch do not overlap: 0x1000 size 0x10 and 0x1010 size 4 fail 0x1010 <
    // 0x1010.
    return a < b + bSize && b < a + aSize;
}

} // namespace

std::span<std::uint8_t> MemoryImage::map(std::uint32_t address, std::size_t size)
{
    // Summed in 64 bits: 0xFFFFF000 with size 0x1000 ends exactly at 4 GiB and is accepted; one
    // byte more is rejected.
    if (std::uint64_t{address} + size > (std::uint64_t{1} << 32))
        throw std::invalid_argument("region beyond the 32-bit address space");
    for (const auto &[start, bytes] : m_regions) {
        if (overlaps(address, size, start, bytes.size()))
            throw std::invalid_argument("overlapping region");
    }
    // The entry is created only after both checks, so a rejected call leaves no region behind.
    auto &bytes = m_regions[address];
    bytes.assign(size, 0);
    return bytes;
}

void MemoryImage::markUnreadable(std::uint32_t address, std::size_t size)
{
    m_unreadable.emplace_back(address, size);
}

std::uint8_t *MemoryImage::find(std::uint32_t address, std::size_t size)
{
    // upper_bound gives the first region starting after address; because regions never overlap,
    // the region before it is the only one that can contain address.
    auto it = m_regions.upper_bound(address);
    if (it == m_regions.begin())
        return nullptr;
    --it;
    const std::uint64_t offset = address - it->first;
    // The range must lie whole in that single region, so a range spanning two adjacent regions
    // fails even though every byte exists.
    if (offset + size > it->second.size())
        return nullptr;
    return it->second.data() + offset;
}

bool MemoryImage::readable(std::uint32_t address, std::size_t size) const
{
    for (const auto &[start, length] : m_unreadable) {
        if (overlaps(address, size, start, length))
            return false;
    }
    return true;
}

bool MemoryImage::poke(std::uint32_t address, const void *data, std::size_t size)
{
    std::uint8_t *target = find(address, size);
    if (!target)
        return false;
    std::memcpy(target, data, size);
    return true;
}

bool MemoryImage::peek(std::uint32_t address, void *data, std::size_t size) const
{
    const std::uint8_t *source = const_cast<MemoryImage *>(this)->find(address, size);
    if (!source)
        return false;
    std::memcpy(data, source, size);
    return true;
}

AttachResult MemoryImage::attach(std::u16string_view windowTitle)
{
    ++m_attachCount;
    m_lastTitle = windowTitle;
    // The open state follows the configured result, so a test that sets a failing result also sees
    // later reads and writes fail.
    m_open = m_attachResult == AttachResult::Attached;
    return m_attachResult;
}

bool MemoryImage::read(std::uint32_t address, void *buffer, std::size_t size)
{
    // Failed attempts are logged too, with ok false, so tests see refused accesses as well as
    // served ones.
    const std::uint8_t *source = m_open && readable(address, size) ? find(address, size) : nullptr;
    if (source)
        std::memcpy(buffer, source, size);
    m_accesses.push_back({AccessType::Read, address, size, source != nullptr});
    return source != nullptr;
}

bool MemoryImage::write(std::uint32_t address, const void *buffer, std::size_t size)
{
    std::uint8_t *target = m_open && readable(address, size) ? find(address, size) : nullptr;
    if (target)
        std::memcpy(target, buffer, size);
    m_accesses.push_back({AccessType::Write, address, size, target != nullptr});
    return target != nullptr;
}

void MemoryImage::close()
{
    ++m_closeCount;
    m_open = false;
}

} // namespace gamelink
