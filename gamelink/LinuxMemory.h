#pragma once

#include "gamelink/ProcessMemory.h"

namespace gamelink {

// The game under Wine or Proton: its Windows addresses are the addresses of the Wine process.
class LinuxMemory : public ProcessMemory
{
public:
    AttachResult attach(std::u16string_view windowTitle) override;
    bool read(std::uint32_t address, void *buffer, std::size_t size) override;
    bool write(std::uint32_t address, const void *buffer, std::size_t size) override;
    void close() override;

private:
    int m_pid = 0;
};

} // namespace gamelink
