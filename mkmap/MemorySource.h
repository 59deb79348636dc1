/*
 * Holds an archive's bytes in memory so that they read through the same interface as a file.
 */
#pragma once

#include "mkmap/ByteSource.h"

#include <vector>

namespace mkmap {

class MemorySource : public ByteSource
{
public:
    explicit MemorySource(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    std::uint64_t size() const override { return m_bytes.size(); }
    void read(std::uint64_t offset, std::span<std::uint8_t> out) const override;

private:
    std::vector<std::uint8_t> m_bytes;
};

} // namespace mkmap
