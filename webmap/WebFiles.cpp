/*
 * Builds, once at construction, the map from request path to file and content type that the server
 * looks up by exact string. Only paths that are regular files are taken in. The page is read into
 * memory with its teleport mark replaced. The two default-folder functions choose where these
 * files come from before construction.
 */
#include "webmap/WebFiles.h"

#include "gamelink/ItemKind.h"
#include "gamelink/TextTable.h"

#include <fstream>
#include <sstream>

namespace webmap {

namespace {

// Chosen by extension alone and case-sensitive, so ".HTML" or any other suffix is sent as
// application/octet-stream.
std::string contentTypeOf(const std::filesystem::path &path)
{
    const std::string ext = path.extension().string();
    if (ext == ".html")
        return "text/html; charset=utf-8";
    if (ext == ".js")
        return "text/javascript; charset=utf-8";
    if (ext == ".css")
        return "text/css; charset=utf-8";
    if (ext == ".png")
        return "image/png";
    return "application/octet-stream";
}

void replaceAll(std::string &text, std::string_view mark, std::string_view value)
{
    // The search resumes after the inserted value, so a value that contained the mark is never
    // replaced again; each occurrence of the mark is filled in.
    for (std::size_t at = text.find(mark); at != std::string::npos;
         at = text.find(mark, at + value.size()))
        text.replace(at, mark.size(), value);
}

} // namespace

WebFiles::WebFiles(const std::filesystem::path &webFolder, const std::filesystem::path &imageFolder,
                   bool allowTeleport)
{
    // A name missing from the folder is just not listed, so a request for it finds nothing rather
    // than failing here.
    for (const char *name : {"app.js", "style.css"})
        add(std::string("/") + name, webFolder / name);
    for (const char *name :
         {"leaflet.js", "leaflet.css", "leaflet.markercluster.js", "MarkerCluster.css",
          "images/layers.png", "images/layers-2x.png", "images/marker-icon.png",
          "images/marker-icon-2x.png", "images/marker-shadow.png"})
        add(std::string("/leaflet/") + name, webFolder / "leaflet" / name);

    const std::string extension(gamelink::TextTable::imageExtension);
    const std::string mapName = std::string(gamelink::TextTable::mapImageName) + extension;
    add("/images/" + mapName, imageFolder / mapName);
    // Unlike the kind loops in StateFeed, this one includes kind 0, so its icon is served too.
    for (int kind = 0; kind < gamelink::itemKindCount; ++kind) {
        const std::string name = std::string(gamelink::TextTable::kindName(kind)) + extension;
        add("/images/" + name, imageFolder / name);
    }

    // Read in binary so line ends stay as written. A missing page leaves m_page empty, which the
    // caller treats as a broken install.
    std::ifstream in(webFolder / "index.html", std::ios::binary);
    if (in) {
        std::ostringstream text;
        text << in.rdbuf();
        m_page = text.str();
        replaceAll(m_page, "{{teleport}}", allowTeleport ? "on" : "off");
    }
}

void WebFiles::add(std::string url, const std::filesystem::path &path)
{
    std::error_code ec;
    // The error_code overload keeps a missing or unreadable path from throwing, and either case
    // just leaves the file out. emplace keeps the first entry when a URL is listed twice.
    if (std::filesystem::is_regular_file(path, ec))
        m_files.emplace(std::move(url), File{path, contentTypeOf(path)});
}

const WebFiles::File *WebFiles::find(std::string_view urlPath) const
{
    // The map's std::less<> allows lookup by string_view without building a string.
    const auto it = m_files.find(urlPath);
    return it == m_files.end() ? nullptr : &it->second;
}

std::filesystem::path WebFiles::defaultWebFolder(const std::filesystem::path &programDir)
{
    std::error_code ec;
    const std::filesystem::path beside = programDir / "web";
    // A "web" folder beside the program wins; otherwise the share path is returned without
    // checking that it exists.
    if (std::filesystem::is_directory(beside, ec))
        return beside;
    return (programDir / ".." / "share" / "velmap" / "web").lexically_normal();
}

std::filesystem::path WebFiles::defaultImageFolder(const std::filesystem::path &programDir)
{
    // By what a folder holds, as the desktop program chooses: an unrelated images folder in the
    // start folder must not hide the installed images.
    std::error_code ec;
    const std::filesystem::path local(gamelink::TextTable::imageFolder);
    const std::string map = std::string(gamelink::TextTable::mapImageName) +
                            std::string(gamelink::TextTable::imageExtension);
    const std::filesystem::path installed =
        (programDir / ".." / "share" / "velmap" / "images").lexically_normal();
    // The Windows folder for players keeps images beside the program.
    const std::filesystem::path beside = programDir / gamelink::TextTable::imageFolder;
    for (const std::filesystem::path &folder : {local, installed, beside}) {
        if (std::filesystem::is_regular_file(folder / map, ec))
            return folder;
    }
    // When no candidate holds the map image, the relative local folder is returned, and the map is
    // then simply missing.
    return local;
}

} // namespace webmap
