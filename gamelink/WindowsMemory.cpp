#include "gamelink/WindowsMemory.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
// clang-format off
#include <windows.h>
#include <tlhelp32.h>
// clang-format on

namespace gamelink {

namespace {

// PROCESS_ALL_ACCESS as the pre-Vista headers define it; newer systems accept it unchanged.
constexpr DWORD allAccess = 0x1F0FFF;

// A 32-bit game address in this build's pointer type, zero-extended.
void *gameAddress(std::uint32_t address)
{
    return reinterpret_cast<void *>(static_cast<std::uintptr_t>(address));
}

// Two ranges this close are read as one: the bytes between them cost less than another call
// into the other process, and a page boundary the gap spans is one the game has mapped as a
// rule, its tables lying side by side.
constexpr std::uint64_t mergeGap = 2048;
// Nor does one read grow beyond this: a failed merged read is asked for again range by range.
constexpr std::uint64_t mergeLimit = 64 * 1024;

bool below4GiB(std::uint64_t address, std::uint64_t size)
{
    return address + size <= (std::uint64_t{1} << 32);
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
    m_pid = pid;
    return AttachResult::Attached;
}

bool WindowsMemory::read(std::uint32_t address, void *buffer, std::size_t size)
{
    if (!m_process || !below4GiB(address, size))
        return false;
    if (size == 0)
        return true;
    SIZE_T done = 0;
    ++m_memoryCalls;
    return ReadProcessMemory(m_process, gameAddress(address), buffer, size, &done) && done == size;
}

void WindowsMemory::readBatch(std::span<ReadRange> ranges)
{
    // By address, so that neighbours meet; each run of neighbours is one ReadProcessMemory.
    std::vector<std::size_t> order;
    order.reserve(ranges.size());
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        ReadRange &range = ranges[i];
        const bool readable = m_process && below4GiB(range.address, range.size);
        range.delivered = readable && range.size == 0;
        if (readable && range.size != 0)
            order.push_back(i);
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return ranges[a].address < ranges[b].address;
    });
    std::vector<std::uint8_t> span;
    for (std::size_t first = 0; first < order.size();) {
        const std::uint64_t start = ranges[order[first]].address;
        std::uint64_t end = start + ranges[order[first]].size;
        std::size_t last = first + 1;
        for (; last < order.size(); ++last) {
            const ReadRange &next = ranges[order[last]];
            const std::uint64_t nextEnd = std::max(end, next.address + std::uint64_t{next.size});
            if (next.address > end + mergeGap || nextEnd - start > mergeLimit)
                break;
            end = nextEnd;
        }
        if (last - first == 1) {
            ReadRange &range = ranges[order[first]];
            range.delivered = read(range.address, range.buffer, range.size);
            first = last;
            continue;
        }
        span.resize(static_cast<std::size_t>(end - start));
        if (read(static_cast<std::uint32_t>(start), span.data(), span.size())) {
            for (std::size_t k = first; k < last; ++k) {
                ReadRange &range = ranges[order[k]];
                std::memcpy(range.buffer, span.data() + (range.address - start), range.size);
                range.delivered = true;
            }
        } else {
            // Some page of the run is not to be read: each range on its own loses only itself.
            for (std::size_t k = first; k < last; ++k) {
                ReadRange &range = ranges[order[k]];
                range.delivered = read(range.address, range.buffer, range.size);
            }
        }
        first = last;
    }
}

bool WindowsMemory::write(std::uint32_t address, const void *buffer, std::size_t size)
{
    if (!m_process || !below4GiB(address, size))
        return false;
    SIZE_T done = 0;
    ++m_memoryCalls;
    return WriteProcessMemory(m_process, gameAddress(address), buffer, size, &done) && done == size;
}

void WindowsMemory::close()
{
    if (m_process) {
        CloseHandle(m_process);
        m_process = nullptr;
    }
    m_pid = 0;
}

std::optional<std::uint32_t> WindowsMemory::moduleBase()
{
    if (!m_process)
        return std::nullopt;
    // The first module of the list is the executable; a 32-bit game seen from a 64-bit build
    // lists its modules only with the 32-bit flag.
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32, m_pid);
    if (snapshot == INVALID_HANDLE_VALUE)
        return std::nullopt;
    MODULEENTRY32W module{};
    module.dwSize = sizeof module;
    std::optional<std::uint32_t> base;
    if (Module32FirstW(snapshot, &module)) {
        const auto address = reinterpret_cast<std::uintptr_t>(module.modBaseAddr);
        if (below4GiB(address, 1))
            base = static_cast<std::uint32_t>(address);
    }
    CloseHandle(snapshot);
    return base;
}

std::unique_ptr<ProcessMemory> ProcessMemory::createPlatform()
{
    return std::make_unique<WindowsMemory>();
}

} // namespace gamelink
