/*
 * Resolves the path the user gave to the archive file. A regular file is taken as it is. A folder
 * is searched for a "models" folder holding a "gta3.img" file, lowercasing each entry's name
 * before comparing. A missing path, anything that is neither file nor folder, or a folder without
 * both throws MapError.
 */
#include "mkmap/GameFolder.h"

#include "mkmap/MapError.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

namespace mkmap {

namespace {

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Returns the first entry whose lowercased name equals name, which callers pass already lowercase;
// a folder that cannot be opened yields nullopt rather than throwing.
std::optional<std::filesystem::path> child(const std::filesystem::path &folder,
                                           const std::string &name, bool wantFolder)
{
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(folder, error)) {
        if (lower(entry.path().filename().string()) != name)
            continue;
        if (wantFolder ? entry.is_directory(error) : entry.is_regular_file(error))
            return entry.path();
    }
    return std::nullopt;
}

} // namespace

std::filesystem::path GameFolder::findArchive(const std::filesystem::path &path)
{
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    // A path whose status cannot be read is reported here as not existing too.
    if (!std::filesystem::exists(status))
        throw MapError(path.string() + " does not exist");
    if (std::filesystem::is_regular_file(status))
        return path;
    if (!std::filesystem::is_directory(status))
        throw MapError(path.string() + " is neither the game's folder nor its archive");
    const auto models = child(path, "models", true);
    const auto archive = models ? child(*models, "gta3.img", false) : std::nullopt;
    if (!archive)
        throw MapError("no models/gta3.img in " + path.string() +
                       "; give the game's folder or the archive itself");
    return *archive;
}

} // namespace mkmap
