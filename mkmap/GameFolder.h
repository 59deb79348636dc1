#pragma once

#include <filesystem>

namespace mkmap {

// Finds the game's archive: the path itself if it is a file, else models/gta3.img below it, with
// every name compared case-insensitively as Windows does.
class GameFolder
{
public:
    // Throws MapError if the path does not exist or holds no archive.
    static std::filesystem::path findArchive(const std::filesystem::path &path);
};

} // namespace mkmap
