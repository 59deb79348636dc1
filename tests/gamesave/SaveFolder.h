#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// A folder of its own under the temporary folder, removed at the end, and the files the tests
// write into it.
class SaveFolder
{
public:
    SaveFolder()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "velmap-saves-XXXXXX").string();
        m_path = mkdtemp(pattern.data());
    }
    ~SaveFolder() { std::filesystem::remove_all(m_path); }
    SaveFolder(const SaveFolder &) = delete;
    SaveFolder &operator=(const SaveFolder &) = delete;
    const std::filesystem::path &path() const { return m_path; }

    // Writes the bytes in place, as the game does, making the folders on the way.
    static void write(const std::filesystem::path &file, const std::vector<std::uint8_t> &bytes)
    {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }

private:
    std::filesystem::path m_path;
};
