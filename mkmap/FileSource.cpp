/*
 * Reads byte ranges from a file that is opened once in binary mode, with its size taken at
 * construction. Each read is checked against that size before seeking.
 */
#include "mkmap/FileSource.h"

#include "mkmap/MapError.h"

namespace mkmap {

FileSource::FileSource(const std::filesystem::path &path) : m_path(path)
{
    std::error_code error;
    m_size = std::filesystem::file_size(path, error);
    if (error)
        throw MapError("cannot read " + path.string() + ": " + error.message());
    m_file.open(path, std::ios::binary);
    if (!m_file)
        throw MapError("cannot open " + path.string());
}

void FileSource::read(std::uint64_t offset, std::span<std::uint8_t> out) const
{
    // offset <= m_size is tested first, so m_size - offset cannot wrap and offset + size is never
    // computed to overflow.
    if (offset > m_size || out.size() > m_size - offset)
        throw MapError("read of " + std::to_string(out.size()) + " bytes at " +
                       std::to_string(offset) + " is past the end of " + m_path.string());
    // A failed earlier read leaves failbit set, which would make this seek and read fail as well.
    m_file.clear();
    m_file.seekg(static_cast<std::streamoff>(offset));
    m_file.read(reinterpret_cast<char *>(out.data()), static_cast<std::streamsize>(out.size()));
    if (!m_file)
        throw MapError("cannot read " + m_path.string() + " at offset " + std::to_string(offset));
}

} // namespace mkmap
