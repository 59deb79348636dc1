#pragma once

#include "gamelink/ProcessMemory.h"
#include "gamelink/WindowsMemory.h"

#include <memory>

// The Windows provider with counts of what the link asked of it and what that cost: the batches
// and ranges it was handed, and the ReadProcessMemory and WriteProcessMemory calls it made.
class CountingMemory : public gamelink::ProcessMemory
{
public:
    struct Counts
    {
        long attaches = 0;
        long batches = 0;
        long ranges = 0; // in batches and single reads alike
        long memoryCalls = 0;
    };

    CountingMemory() = default;

    gamelink::AttachResult attach(std::u16string_view windowTitle) override;
    bool read(std::uint32_t address, void *buffer, std::size_t size) override;
    void readBatch(std::span<gamelink::ReadRange> ranges) override;
    bool write(std::uint32_t address, const void *buffer, std::size_t size) override;
    void close() override;
    std::optional<std::uint32_t> moduleBase() override { return m_inner.moduleBase(); }

    Counts counts() const;

private:
    gamelink::WindowsMemory m_inner;
    Counts m_counts;
};
