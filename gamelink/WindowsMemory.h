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
    bool write(std::uint32_t address, const void *buffer, std::size_t size) override;
    void close() override;

private:
    void *m_process = nullptr; // a HANDLE; <windows.h> stays inside the source file
};

} // namespace gamelink
