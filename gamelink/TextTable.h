#pragma once

#include "gamelink/ItemKind.h"

#include <string_view>

namespace gamelink {

// The fixed texts shared by the link and the map view. Plain ASCII; the map view turns them into
// QString where it needs one.
class TextTable
{
public:
#ifdef _WIN32
    static constexpr std::string_view imageFolder = ".\\images\\";
#else
    static constexpr std::string_view imageFolder = "./images/";
#endif
    static constexpr std::string_view mapImageName = "map";
    static constexpr std::string_view imageExtension = ".png";
    static constexpr std::string_view teleportWarning =
        "\n\nAttention:\n* Take care NOT to be inside savehouses, restaurants, etc.\n";
    static constexpr std::string_view notRunningText = "GTA:SA NOT running?!";
    static constexpr std::string_view teleportPrefix = "Couldn't teleport, ";
    // Where a player reads about the rights to another program's memory: the Windows players'
    // README has a section of its own, elsewhere it is a page of the docs.
#ifdef _WIN32
    static constexpr std::string_view permissionsPlace = "Permissions in the README";
#else
    static constexpr std::string_view permissionsPlace = "docs/permissions.md";
#endif

    static std::string_view kindName(ItemKind kind);
    static std::string_view teleportHint(ItemKind kind);
    // For raw kind values read from an item; an out-of-range value yields an empty text.
    static std::string_view kindName(int kind);
    static std::string_view teleportHint(int kind);
};

} // namespace gamelink
