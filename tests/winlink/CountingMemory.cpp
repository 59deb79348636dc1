/*
 * Passes every ProcessMemory call through to an inner Windows provider and counts attaches,
 * batches and requested ranges along the way. A single read counts as one range, and writes and
 * close are not counted. counts() adds the provider's own memory-call tally at the moment it is
 * asked.
 */
#include "tests/winlink/CountingMemory.h"

gamelink::AttachResult CountingMemory::attach(std::u16string_view windowTitle)
{
    ++m_counts.attaches;
    return m_inner.attach(windowTitle);
}

bool CountingMemory::read(std::uint32_t address, void *buffer, std::size_t size)
{
    ++m_counts.ranges;
    return m_inner.read(address, buffer, size);
}

void CountingMemory::readBatch(std::span<gamelink::ReadRange> ranges)
{
    ++m_counts.batches;
    m_counts.ranges += static_cast<long>(ranges.size());
    m_inner.readBatch(ranges);
}

bool CountingMemory::write(std::uint32_t address, const void *buffer, std::size_t size)
{
    return m_inner.write(address, buffer, size);
}

void CountingMemory::close()
{
    m_inner.close();
}

CountingMemory::Counts CountingMemory::counts() const
{
    Counts counts = m_counts;
    counts.memoryCalls = m_inner.memoryCalls();
    return counts;
}
