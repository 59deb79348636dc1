#pragma once

#include "gamelink/ProcessMemory.h"

#include <memory>

// Refuses every read longer than one record and hands the ranges of a batch on one at a time, so
// the link reads its tables record by record.
class RecordSizedMemory : public gamelink::ProcessMemory
{
public:
    RecordSizedMemory(std::unique_ptr<gamelink::ProcessMemory> inner, std::size_t largestRead);

    gamelink::AttachResult attach(std::u16string_view windowTitle) override;
    bool read(std::uint32_t address, void *buffer, std::size_t size) override;
    bool write(std::uint32_t address, const void *buffer, std::size_t size) override;
    void close() override;
    std::optional<std::uint32_t> moduleBase() override { return m_inner->moduleBase(); }

private:
    std::unique_ptr<gamelink::ProcessMemory> m_inner;
    std::size_t m_largestRead;
};
