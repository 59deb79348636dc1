/*
 * Parses a version 2 archive's directory from a ByteSource. The 8-byte header gives the signature
 * and the entry count, and the count is checked against the bytes that follow. The whole directory
 * is then read in one call, and each 32-byte entry becomes a name plus a byte offset and size.
 * Entries keep directory order: find scans them linearly, and read fetches one entry's bytes after
 * checking its range.
 */
#include "mkmap/ImgArchive.h"

#include "mkmap/ByteReader.h"
#include "mkmap/MapError.h"

#include <algorithm>
#include <cctype>

namespace mkmap {

namespace {

constexpr std::uint64_t headerSize = 8;
constexpr std::uint64_t entrySize = 32;
constexpr std::size_t nameSize = 24;

bool sameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

ImgArchive::ImgArchive(const ByteSource &source) : m_source(source)
{
    const std::uint64_t total = source.size();
    if (total < headerSize)
        throw MapError("not a game archive: " + std::to_string(total) +
                       " bytes is too short for a header");
    std::vector<std::uint8_t> header(headerSize);
    source.read(0, header);
    ByteReader head(header);
    const auto magic = head.bytes(4, "signature");
    // The four signature bytes are compared with the literal's first four characters; its
    // terminating zero takes no part.
    if (!std::equal(magic.begin(), magic.end(), "VER2"))
        throw MapError("not a version 2 game archive (no \"VER2\" signature)");
    const std::uint32_t count = head.u32("entry count");
    // Dividing instead of multiplying keeps the test from overflowing: a 1000-byte archive has
    // room for (1000 - 8) / 32 = 31 entries, so a count of 32 is refused before any allocation.
    if (count > (total - headerSize) / entrySize)
        throw MapError("archive directory cut short: " + std::to_string(count) + " entries need " +
                       std::to_string(count * entrySize) + " bytes, only " +
                       std::to_string(total - headerSize) + " follow the header");

    std::vector<std::uint8_t> directory(count * entrySize);
    source.read(headerSize, directory);
    ByteReader reader(directory);
    m_entries.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        ImgEntry entry;
        const std::uint32_t offsetSectors = reader.u32("entry offset");
        const std::uint16_t streamingSectors = reader.u16("entry streaming size");
        const std::uint16_t archiveSectors = reader.u16("entry archive size");
        const auto name = reader.bytes(nameSize, "entry name");
        // A name ends at its first zero byte, or fills all 24 bytes when there is none.
        const auto end = std::find(name.begin(), name.end(), std::uint8_t{0});
        entry.name.assign(name.begin(), end);
        entry.offset = offsetSectors * sectorSize;
        // A zero archive size falls back to the streaming size; 3 sectors, for instance, give 6144
        // bytes.
        entry.size = (archiveSectors != 0 ? archiveSectors : streamingSectors) * sectorSize;
        m_entries.push_back(std::move(entry));
    }
}

const ImgEntry *ImgArchive::find(std::string_view name) const
{
    for (const ImgEntry &entry : m_entries)
        if (sameName(entry.name, name))
            return &entry;
    return nullptr;
}

std::vector<std::uint8_t> ImgArchive::read(const ImgEntry &entry) const
{
    const std::uint64_t total = m_source.size();
    if (entry.offset > total || entry.size > total - entry.offset)
        throw MapError(entry.name + ": its entry points past the end of the archive (bytes " +
                       std::to_string(entry.offset) + " to " +
                       std::to_string(entry.offset + entry.size) + " of " + std::to_string(total) +
                       ")");
    std::vector<std::uint8_t> bytes(entry.size);
    m_source.read(entry.offset, bytes);
    return bytes;
}

} // namespace mkmap
