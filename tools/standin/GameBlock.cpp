/*
 * Maps the scenario's address range into this process at its fixed base as anonymous private
 * memory, and keeps a list of pages turned inaccessible. protect makes one page PROT_NONE and
 * records it once; withAccess reopens every recorded page read-write, runs the callback over the
 * whole block, then closes them again. The destructor unmaps the range, and copying is deleted so
 * only one owner unmaps it.
 */
#include "tools/standin/GameBlock.h"

#include "tools/scenario/Scenario.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

using scenario::Scenario;

namespace {

std::uint32_t pageSize()
{
    return static_cast<std::uint32_t>(sysconf(_SC_PAGESIZE));
}

} // namespace

GameBlock::GameBlock()
{
    void *block =
        mmap(reinterpret_cast<void *>(std::uintptr_t{Scenario::base}), Scenario::size,
             PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (block == MAP_FAILED)
        throw std::runtime_error(std::string("cannot map the game's addresses: ") +
                                 std::strerror(errno));
    // Kernels before 4.17 take the flag as a hint and may map elsewhere.
    if (block != reinterpret_cast<void *>(std::uintptr_t{Scenario::base})) {
        munmap(block, Scenario::size);
        throw std::runtime_error("cannot map the game's addresses: placed elsewhere");
    }
    m_data = static_cast<std::uint8_t *>(block);
}

GameBlock::~GameBlock()
{
    munmap(m_data, Scenario::size);
}

bool GameBlock::protect(std::uint32_t address)
{
    // Scenario::end is exclusive, so the last valid address is end minus one.
    if (address < Scenario::base || address >= Scenario::end)
        return false;
    // Rounds down to the page start: with 4096-byte pages, 0x12345 becomes 0x12000.
    const std::uint32_t page = address & ~(pageSize() - 1);
    if (mprotect(m_data + (page - Scenario::base), pageSize(), PROT_NONE) != 0)
        return false;
    // A page protected twice is recorded once, so withAccess toggles each page once.
    if (std::find(m_protectedPages.begin(), m_protectedPages.end(), page) == m_protectedPages.end())
        m_protectedPages.push_back(page);
    return true;
}

void GameBlock::withAccess(const std::function<void(std::span<std::uint8_t>)> &work)
{
    for (std::uint32_t page : m_protectedPages)
        mprotect(m_data + (page - Scenario::base), pageSize(), PROT_READ | PROT_WRITE);
    // Once work returns, recorded pages are PROT_NONE again, so touching them through a kept span
    // faults.
    work({m_data, Scenario::size});
    for (std::uint32_t page : m_protectedPages)
        mprotect(m_data + (page - Scenario::base), pageSize(), PROT_NONE);
}
