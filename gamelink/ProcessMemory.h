#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace gamelink {

enum class AttachResult { Attached, NotRunning, AccessDenied };

// The only road to the game: attach by window title, read and write at 32-bit game addresses,
// close. Reads and writes succeed only when every byte was transferred.
class ProcessMemory
{
public:
    virtual ~ProcessMemory() = default;

    virtual AttachResult attach(std::u16string_view windowTitle) = 0;
    virtual bool read(std::uint32_t address, void *buffer, std::size_t size) = 0;
    virtual bool write(std::uint32_t address, const void *buffer, std::size_t size) = 0;
    virtual void close() = 0;

    // The provider of the platform this was built for.
    static std::unique_ptr<ProcessMemory> createPlatform();
};

} // namespace gamelink
