#pragma once

#include "gamelink/ProcessMemory.h"

#include <cstdint>
#include <map>
#include <span>
#include <vector>

namespace gamelink {

// An image of the game's address space held in this process: regions at given addresses. A read
// or write that touches a byte outside every region, or inside a range marked unreadable, fails.
// It records every access so tests can tell what the link touched.
class MemoryImage : public ProcessMemory
{
public:
    enum class AccessType { Read, Write };
    struct Access
    {
        AccessType type;
        std::uint32_t address;
        std::size_t size;
        bool ok;
    };

    // Zero-filled; must not overlap an existing region.
    std::span<std::uint8_t> map(std::uint32_t address, std::size_t size);
    void markUnreadable(std::uint32_t address, std::size_t size);
    void setAttachResult(AttachResult result) { m_attachResult = result; }
    // What moduleBase answers: none by default, as a process that shows no executable.
    void setModuleBase(std::optional<std::uint32_t> base) { m_moduleBase = base; }

    // Direct access for tests and tools, not recorded and not subject to unreadable ranges.
    bool poke(std::uint32_t address, const void *data, std::size_t size);
    bool peek(std::uint32_t address, void *data, std::size_t size) const;
    template <typename T> bool pokeValue(std::uint32_t address, const T &value)
    {
        return poke(address, &value, sizeof value);
    }
    template <typename T> T peekValue(std::uint32_t address) const
    {
        T value{};
        peek(address, &value, sizeof value);
        return value;
    }

    AttachResult attach(std::u16string_view windowTitle) override;
    bool read(std::uint32_t address, void *buffer, std::size_t size) override;
    bool write(std::uint32_t address, const void *buffer, std::size_t size) override;
    void close() override;
    std::optional<std::uint32_t> moduleBase() override { return m_moduleBase; }

    const std::vector<Access> &accesses() const { return m_accesses; }
    void clearAccesses() { m_accesses.clear(); }
    int attachCount() const { return m_attachCount; }
    int closeCount() const { return m_closeCount; }
    bool isOpen() const { return m_open; }
    std::u16string_view lastTitle() const { return m_lastTitle; }

private:
    std::uint8_t *find(std::uint32_t address, std::size_t size);
    bool readable(std::uint32_t address, std::size_t size) const;

    std::map<std::uint32_t, std::vector<std::uint8_t>> m_regions;
    std::vector<std::pair<std::uint32_t, std::size_t>> m_unreadable;
    std::vector<Access> m_accesses;
    AttachResult m_attachResult = AttachResult::Attached;
    std::optional<std::uint32_t> m_moduleBase;
    std::u16string m_lastTitle;
    int m_attachCount = 0;
    int m_closeCount = 0;
    bool m_open = false;
};

} // namespace gamelink
