#include "gamelink/WindowsMemory.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <string>
#include <windows.h>

namespace gamelink {

namespace {

// PROCESS_ALL_ACCESS as the pre-Vista headers define it; newer systems accept it unchanged.
constexpr DWORD allAccess = 0x1F0FFF;

// A 32-bit game address in this build's pointer type, zero-extended.
void *gameAddress(std::uint32_t address)
{
    return reinterpret_cast<void *>(static_cast<std::uintptr_t>(address));
}

} // namespace

WindowsMemory::~WindowsMemory()
{
    close();
}

AttachResult WindowsMemory::attach(std::u16string_view windowTitle)
{
    // A handle left by an operation that did not close would leak; operations never share one.
    close();
    const std::wstring title(windowTitle.begin(), windowTitle.end());
    HWND window = FindWindowW(nullptr, title.c_str());
    if (!window)
        return AttachResult::NotRunning;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid == 0)
        return AttachResult::NotRunning;
    HANDLE process = OpenProcess(allAccess, FALSE, pid);
    if (!process) {
        // Refused while the window still stands: the game runs, but not for us. Any other
        // failure means the process went away between the look-up and the opening.
        const DWORD error = GetLastError();
        return error == ERROR_ACCESS_DENIED && IsWindow(window) ? AttachResult::AccessDenied
                                                                : AttachResult::NotRunning;
    }
    m_process = process;
    return AttachResult::Attached;
}

bool WindowsMemory::read(std::uint32_t address, void *buffer, std::size_t size)
{
    if (!m_process)
        return false;
    SIZE_T done = 0;
    return ReadProcessMemory(m_process, gameAddress(address), buffer, size, &done) && done == size;
}

bool WindowsMemory::write(std::uint32_t address, const void *buffer, std::size_t size)
{
    if (!m_process)
        return false;
    SIZE_T done = 0;
    return WriteProcessMemory(m_process, gameAddress(address), buffer, size, &done) && done == size;
}

void WindowsMemory::close()
{
    if (m_process) {
        CloseHandle(m_process);
        m_process = nullptr;
    }
}

std::unique_ptr<ProcessMemory> ProcessMemory::createPlatform()
{
    return std::make_unique<WindowsMemory>();
}

} // namespace gamelink
