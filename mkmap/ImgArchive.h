#pragma once

#include "mkmap/ByteSource.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mkmap {

struct ImgEntry
{
    std::string name;
    std::uint64_t offset = 0; // bytes
    std::uint64_t size = 0;   // bytes
};

// A version 2 game archive: "VER2", a 32-bit entry count, then 32-byte entries of offset and sizes
// in 2048-byte sectors and a 24-byte name. The directory is read and checked on construction;
// entries are read on request, each checked against the archive's size first.
class ImgArchive
{
public:
    static constexpr std::uint64_t sectorSize = 2048;

    // Throws MapError if the source is not a version 2 archive or its directory is cut short.
    explicit ImgArchive(const ByteSource &source);

    const std::vector<ImgEntry> &entries() const { return m_entries; }
    // Names compare case-insensitively; nullptr if there is no such entry.
    const ImgEntry *find(std::string_view name) const;
    // Throws MapError if the entry lies outside the archive.
    std::vector<std::uint8_t> read(const ImgEntry &entry) const;

private:
    const ByteSource &m_source;
    std::vector<ImgEntry> m_entries;
};

} // namespace mkmap
