#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace gamesave {

// Where the game keeps its saves. Nothing here writes or makes a folder.
class SaveFinder
{
public:
    // The folders the game saves in on this machine, those that exist: on Windows the user's
    // Documents; elsewhere Wine's prefix ($WINEPREFIX, or ~/.wine) for each of its users, and
    // Proton's prefix of the game (Steam's app 12120) under every Steam library folder.
    static std::vector<std::filesystem::path> usualFolders();
    // The newest of GTASAsf1.b .. GTASAsf8.b in the folder, by the time it was written.
    static std::optional<std::filesystem::path> newestSave(const std::filesystem::path &folder);
    // The newest save in all the usual folders.
    static std::optional<std::filesystem::path> newestInUsualFolders();
    // A file stands for itself; a folder for its newest save.
    static std::optional<std::filesystem::path> resolve(const std::filesystem::path &fileOrFolder);

    // The library folders a Steam libraryfolders.vdf names: "path" values of the current format
    // and the numbered entries of the older one.
    static std::vector<std::filesystem::path> steamLibraries(std::string_view vdf);
    // Whether the name is one the game gives a save.
    static bool isSaveName(std::string_view name);

    // The game's folder inside a Windows user's Documents.
    static constexpr std::string_view userFiles = "GTA San Andreas User Files";
};

} // namespace gamesave
