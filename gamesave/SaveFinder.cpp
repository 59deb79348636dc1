/*
 * Locates the game's save files. usualFolders gathers candidate folders: Documents on Windows, or
 * Wine prefixes and the prefixes of Steam libraries elsewhere, keeping only folders that exist.
 * newestSave picks the most recently written save-named file in one folder, newestInUsualFolders
 * compares those picks across every usual folder, and resolve turns a folder into its newest save
 * while passing any other path through. Steam's library list is read by a small KeyValues
 * tokenizer that steamLibraries scans for folder values.
 */
#include "gamesave/SaveFinder.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <system_error>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
// clang-format off
#include <windows.h>
#include <shlobj.h>
// clang-format on
#endif

namespace gamesave {

namespace fs = std::filesystem;

namespace {

bool isFolder(const fs::path &path)
{
    // The error_code overload makes a missing or unreachable path count as not a folder instead of
    // throwing.
    std::error_code error;
    return fs::is_directory(path, error);
}

// A KeyValues text's tokens in order: quoted strings (escapes as Steam writes them) and braces.
struct VdfToken
{
    bool brace = false;
    std::string text;
};

std::vector<VdfToken> vdfTokens(std::string_view text)
{
    std::vector<VdfToken> tokens;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '{' || text[i] == '}') {
            tokens.push_back({true, std::string(1, text[i])});
            continue;
        }
        // Whitespace and anything else outside quotes is skipped.
        if (text[i] != '"')
            continue;
        std::string token;
        // An unterminated quote runs to the end of the text and still yields a token.
        for (++i; i < text.size() && text[i] != '"'; ++i) {
            // A backslash is dropped and the next character kept literally, so a backslash-quote
            // pair stays inside the token.
            if (text[i] == '\\' && i + 1 < text.size())
                ++i;
            token += text[i];
        }
        tokens.push_back({false, std::move(token)});
    }
    return tokens;
}

#ifndef _WIN32
std::string environment(const char *name)
{
    const char *value = std::getenv(name);
    // An unset variable gives an empty string, which the callers test for.
    return value ? std::string(value) : std::string();
}

// The folders Steam may live in for this user, native and Flatpak.
std::vector<fs::path> steamRoots(const fs::path &home)
{
    return {home / ".steam/steam", home / ".steam/root", home / ".local/share/Steam",
            home / ".var/app/com.valvesoftware.Steam/.local/share/Steam"};
}

std::string readText(const fs::path &file)
{
    std::ifstream in(file);
    std::ostringstream text;
    // A file that cannot be opened yields an empty text, and so no tokens and no libraries.
    text << in.rdbuf();
    return text.str();
}
#endif

} // namespace

bool SaveFinder::isSaveName(std::string_view name)
{
    // A ten-character name with the fixed prefix, a slot digit from 1 to 8 and the .b extension
    // passes; slot 0 or 9, or any other length, fails.
    return name.size() == 10 && name.substr(0, 7) == "GTASAsf" && name[7] >= '1' &&
           name[7] <= '8' && name.substr(8) == ".b";
}

std::vector<fs::path> SaveFinder::steamLibraries(std::string_view vdf)
{
    const std::vector<VdfToken> tokens = vdfTokens(vdf);
    std::vector<fs::path> libraries;
    // Keys are followed by a value or by a block in braces; only values name folders.
    for (std::size_t i = 0; i < tokens.size();) {
        // A brace, or a key followed by a block, advances one token only, so the scan walks into
        // nested blocks and finds keys at any depth.
        if (tokens[i].brace || i + 1 >= tokens.size() || tokens[i + 1].brace) {
            ++i;
            continue;
        }
        const std::string &key = tokens[i].text;
        // A key of digits only whose value is a string also names a folder; all_of is true on an
        // empty key, hence the emptiness check.
        const bool numbered = !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
            return c >= '0' && c <= '9';
        });
        if (key == "path" || numbered)
            libraries.emplace_back(tokens[i + 1].text);
        i += 2;
    }
    return libraries;
}

std::vector<fs::path> SaveFinder::usualFolders()
{
    std::vector<fs::path> candidates;
#ifdef _WIN32
    PWSTR documents = nullptr;
    // The string is freed whether or not the call succeeded.
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &documents)))
        candidates.push_back(fs::path(documents) / userFiles);
    CoTaskMemFree(documents);
#else
    const fs::path home = environment("HOME");
    if (!home.empty()) {
        // Wine names the user's folder after the login, and Documents "My Documents" before 5.0.
        const std::string prefix = environment("WINEPREFIX");
        // WINEPREFIX, when set, replaces the default prefix under HOME, and every user folder in
        // it is tried.
        const fs::path users =
            (prefix.empty() ? home / ".wine" : fs::path(prefix)) / "drive_c/users";
        std::error_code error;
        // The error_code form of the iterator ends the loop quietly when the users folder is
        // missing or unreadable.
        for (fs::directory_iterator it(users, error), end; !error && it != end; it.increment(error))
            for (const char *documents : {"Documents", "My Documents"})
                candidates.push_back(it->path() / documents / userFiles);
        // Several roots and listed libraries may resolve to one folder, so each is kept once by
        // canonical path, or by the path as written when canonicalizing fails.
        std::set<fs::path> seen;
        for (const fs::path &root : steamRoots(home)) {
            // Each root counts as a library itself, besides those its libraryfolders.vdf lists.
            std::vector<fs::path> libraries{root};
            const std::vector<fs::path> listed =
                steamLibraries(readText(root / "steamapps/libraryfolders.vdf"));
            libraries.insert(libraries.end(), listed.begin(), listed.end());
            for (const fs::path &library : libraries) {
                std::error_code same;
                const fs::path canonical = fs::weakly_canonical(library, same);
                if (!seen.insert(same ? library : canonical).second)
                    continue;
                candidates.push_back(library /
                                     "steamapps/compatdata/12120/pfx/drive_c/users/steamuser/"
                                     "Documents" /
                                     userFiles);
            }
        }
    }
#endif
    std::vector<fs::path> folders;
    // Only existing folders survive, each once and in candidate order.
    for (const fs::path &folder : candidates)
        if (isFolder(folder) && std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    return folders;
}

std::optional<fs::path> SaveFinder::newestSave(const fs::path &folder)
{
    std::optional<fs::path> newest;
    fs::file_time_type newestTime;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (!isSaveName(it->path().filename().string()))
            continue;
        std::error_code timeError;
        const fs::file_time_type time = fs::last_write_time(it->path(), timeError);
        // Files whose time cannot be read, or that are not regular files, are skipped.
        if (timeError || !it->is_regular_file(timeError))
            continue;
        // Equal times: the higher slot, so that the choice never depends on the listing's order.
        if (!newest || time > newestTime ||
            (time == newestTime && it->path().filename() > newest->filename())) {
            newest = it->path();
            newestTime = time;
        }
    }
    return newest;
}

std::optional<fs::path> SaveFinder::newestInUsualFolders()
{
    std::optional<fs::path> newest;
    fs::file_time_type newestTime;
    for (const fs::path &folder : usualFolders()) {
        const std::optional<fs::path> save = newestSave(folder);
        std::error_code error;
        // The time is read again for the chosen save; across folders only a strictly newer save
        // replaces the current one, so on equal times the earlier folder wins.
        const fs::file_time_type time =
            save ? fs::last_write_time(*save, error) : fs::file_time_type{};
        if (save && !error && (!newest || time > newestTime)) {
            newest = save;
            newestTime = time;
        }
    }
    return newest;
}

std::optional<fs::path> SaveFinder::resolve(const fs::path &fileOrFolder)
{
    // Any path that is not a folder, including one that does not exist, is returned unchanged.
    if (isFolder(fileOrFolder))
        return newestSave(fileOrFolder);
    return fileOrFolder;
}

} // namespace gamesave
