#pragma once

#include "mkmap/ByteSource.h"

#include <filesystem>
#include <fstream>

namespace mkmap {

class FileSource : public ByteSource
{
public:
    // Opens the file for reading; throws MapError if it cannot.
    explicit FileSource(const std::filesystem::path &path);
    std::uint64_t size() const override { return m_size; }
    void read(std::uint64_t offset, std::span<std::uint8_t> out) const override;

private:
    std::filesystem::path m_path;
    mutable std::ifstream m_file;
    std::uint64_t m_size = 0;
};

} // namespace mkmap
