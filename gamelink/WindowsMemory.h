#pragma once

#include "gamelink/ProcessMemory.h"

namespace gamelink {

// The game on Windows: found by its main window's title, its process opened for one operation.
class WindowsMemory : public ProcessMemory
{
public:
    WindowsMemory() = default;
    WindowsMemory(const WindowsMemory &) = delete;
    WindowsMemory &operator=(const WindowsMemory &) = delete;
    ~WindowsMemory() override;

    AttachResult attach(std::u16string_view windowTitle) override;
    bool read(std::uint32_t address, void *buffer, std::size_t size) override;
    // Ranges that lie close together are read in one ReadProcessMemory and shared out; when
    // such a read fails, its ranges are read one by one, so a range is lost alone.
    void readBatch(std::span<ReadRange> ranges) override;
    bool write(std::uint32_t address, const void *buffer, std::size_t size) override;
    void close() override;
    std::optional<std::uint32_t> moduleBase() override;

    // How many ReadProcessMemory and WriteProcessMemory calls this provider made.
    long memoryCalls() const { return m_memoryCalls; }

private:
    void *m_process = nullptr; // a HANDLE; <windows.h> stays inside the source file
    unsigned long m_pid = 0;
    long m_memoryCalls = 0;
};

} // namespace gamelink
