#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace gamelink {

enum class AttachResult { Attached, NotRunning, AccessDenied };

// One range of a batch read; delivered tells whether all its bytes arrived.
struct ReadRange
{
    std::uint32_t address = 0;
    void *buffer = nullptr;
    std::size_t size = 0;
    bool delivered = false;
};

// The only road to the game: attach by window title, read and write at 32-bit game addresses,
// close. Reads and writes succeed only when every byte was transferred.
class ProcessMemory
{
public:
    virtual ~ProcessMemory() = default;

    virtual AttachResult attach(std::u16string_view windowTitle) = 0;
    // The process of the last attach taken up again without asking the window system, for a
    // quick look between two attaches; a game gone meanwhile shows as reads that fail. By
    // default a whole attach.
    virtual AttachResult reattach(std::u16string_view windowTitle) { return attach(windowTitle); }
    virtual bool read(std::uint32_t address, void *buffer, std::size_t size) = 0;
    // Several independent reads in one operation. A range that cannot be read whole is lost
    // alone; the others are delivered as a read of their own would deliver them. By default
    // range by range.
    virtual void readBatch(std::span<ReadRange> ranges)
    {
        for (ReadRange &range : ranges)
            range.delivered = read(range.address, range.buffer, range.size);
    }
    virtual bool write(std::uint32_t address, const void *buffer, std::size_t size) = 0;
    virtual void close() = 0;
    // Where the attached process's executable is loaded, as a game address: the lowest mapping
    // of its .exe (what Wine lists, or the module list on Windows). None where the process shows
    // none, as a native stand-in, or where it lies beyond 32 bits; the executable then sits at
    // the base it asks for.
    virtual std::optional<std::uint32_t> moduleBase() = 0;

    // The provider of the platform this was built for.
    static std::unique_ptr<ProcessMemory> createPlatform();
};

} // namespace gamelink
