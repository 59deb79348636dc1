/*
 * Wraps another ProcessMemory and passes attach, write, close and moduleBase straight to it, but
 * refuses any read longer than largestRead, so callers must fetch memory in pieces no bigger than
 * that.
 */
#include "bench/RecordSizedMemory.h"

RecordSizedMemory::RecordSizedMemory(std::unique_ptr<gamelink::ProcessMemory> inner,
                                     std::size_t largestRead)
    : m_inner(std::move(inner)), m_largestRead(largestRead)
{
}

gamelink::AttachResult RecordSizedMemory::attach(std::u16string_view windowTitle)
{
    return m_inner->attach(windowTitle);
}

bool RecordSizedMemory::read(std::uint32_t address, void *buffer, std::size_t size)
{
    // The limit is inclusive; with largestRead 32, a 32-byte read reaches the inner memory and a
    // 64-byte read returns false untouched.
    if (size > m_largestRead)
        return false;
    return m_inner->read(address, buffer, size);
}

bool RecordSizedMemory::write(std::uint32_t address, const void *buffer, std::size_t size)
{
    return m_inner->write(address, buffer, size);
}

void RecordSizedMemory::close()
{
    m_inner->close();
}
