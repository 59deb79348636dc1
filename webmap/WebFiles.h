#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace webmap {

// The fixed set of files the server ships: the page, its script and style, Leaflet, the map and
// the kind icons. Requests name one of them exactly; there is no path to resolve, so nothing
// outside the set can be reached.
class WebFiles
{
public:
    struct File
    {
        std::filesystem::path path;
        std::string contentType;
    };

    // Lists the files of webFolder (the page and Leaflet) and imageFolder that exist. The page
    // itself is read into memory, its {{teleport}} mark filled in. No file holds the token.
    WebFiles(const std::filesystem::path &webFolder, const std::filesystem::path &imageFolder,
             bool allowTeleport);

    // The page's text; empty when the page is missing from the install.
    const std::string &page() const { return m_page; }
    const File *find(std::string_view urlPath) const;

    // <exe>/web when it exists, as in the build tree; else <exe>/../share/velmap/web.
    static std::filesystem::path defaultWebFolder(const std::filesystem::path &programDir);
    // The first of ./images/, <exe>/../share/velmap/images and <exe>/images that holds map.png,
    // as the desktop program chooses; ./images/ when none does.
    static std::filesystem::path defaultImageFolder(const std::filesystem::path &programDir);

private:
    void add(std::string url, const std::filesystem::path &path);

    std::map<std::string, File, std::less<>> m_files;
    std::string m_page;
};

} // namespace webmap
