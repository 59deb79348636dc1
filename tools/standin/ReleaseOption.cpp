/*
 * Maps a --release word to its GameRelease by scanning a fixed table of ten pairs; matching is
 * exact and case-sensitive, and "none" yields GameRelease::Unknown.
 */
#include "tools/standin/ReleaseOption.h"

#include <utility>

std::optional<gamelink::GameRelease> releaseOption(const std::string &name)
{
    using gamelink::GameRelease;
    static const std::pair<const char *, GameRelease> releases[] = {
        {"us", GameRelease::V10US},
        {"eu", GameRelease::V10EU},
        {"101us", GameRelease::V101US},
        {"101eu", GameRelease::V101EU},
        {"steam", GameRelease::Steam30},
        {"none", GameRelease::Unknown},
        {"steam2014", GameRelease::Steam2014},
        {"steam2014lv", GameRelease::Steam2014LowViolence},
        {"launcher", GameRelease::RockstarLauncher},
        {"steam2014r1", GameRelease::Steam2014R1},
    };
    for (const auto &[text, release] : releases)
        if (name == text)
            return release;
    // Any word missing from the table, including an empty one.
    return std::nullopt;
}
