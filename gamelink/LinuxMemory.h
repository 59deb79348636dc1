#pragma once

#include "gamelink/ProcessMemory.h"

#include <memory>
#include <optional>
#include <string_view>

namespace gamelink {

// The game under Wine or Proton: its Windows addresses are the addresses of the Wine process.
// The window is found through the X server, the memory is reached with process_vm_readv/writev.
// The X connection is ours, not the game's, so it is kept between operations and made anew
// only after it broke; the game's window is remembered and confirmed in one round trip.
class LinuxMemory : public ProcessMemory
{
public:
    LinuxMemory();
    ~LinuxMemory() override;
    LinuxMemory(const LinuxMemory &) = delete;
    LinuxMemory &operator=(const LinuxMemory &) = delete;

    AttachResult attach(std::u16string_view windowTitle) override;
    bool read(std::uint32_t address, void *buffer, std::size_t size) override;
    // process_vm_readv with every range at once; after a range that stops the call short, the
    // call is repeated for the ranges behind it.
    void readBatch(std::span<ReadRange> ranges) override;
    // The process behind the window the last attach confirmed, with no word to the X server
    // and no system call; a whole attach where there is none.
    AttachResult reattach(std::u16string_view windowTitle) override;
    bool write(std::uint32_t address, const void *buffer, std::size_t size) override;
    void close() override;
    std::optional<std::uint32_t> moduleBase() override;

    // The lowest start of a mapping of an .exe file from its first byte in a /proc/PID/maps
    // text, as Wine maps the executable's image (its file removed since or not); none when
    // there is none below 4 GiB.
    static std::optional<std::uint32_t> executableBase(std::string_view maps);

    // The process found by the last successful attach, 0 when none.
    int pid() const { return m_pid; }
    // How many memory system calls this provider made, for the benchmarks.
    long memoryCalls() const { return m_memoryCalls; }
    // How many times attach searched the top-level windows, rather than confirming the window
    // it found before.
    long windowLookups() const { return m_windowLookups; }
    // How many windows' titles the look-ups asked for.
    long windowsAsked() const;

private:
    // Whether the process may be read: Attached, NotRunning when it has no memory left.
    AttachResult probe(int pid);
    struct Display;

    std::unique_ptr<Display> m_display;
    int m_pid = 0;
    // The module base of the process behind the window that attach confirms.
    std::optional<std::uint32_t> m_base;
    bool m_baseKnown = false;
    long m_memoryCalls = 0;
    long m_windowLookups = 0;
};

} // namespace gamelink
