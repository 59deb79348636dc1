#include "gamelink/LinuxMemory.h"

// Placeholder until the X11 look-up lands: finds nothing.
namespace gamelink {

AttachResult LinuxMemory::attach(std::u16string_view)
{
    return AttachResult::NotRunning;
}

bool LinuxMemory::read(std::uint32_t, void *, std::size_t)
{
    return false;
}

bool LinuxMemory::write(std::uint32_t, const void *, std::size_t)
{
    return false;
}

void LinuxMemory::close()
{
    m_pid = 0;
}

std::unique_ptr<ProcessMemory> ProcessMemory::createPlatform()
{
    return std::make_unique<LinuxMemory>();
}

} // namespace gamelink
