#pragma once

#include "gamesave/SaveReader.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace gamesave {

// The save that is shown: a file, or the newest save of a folder, looked at again at each poll
// by its size and time, and read again when they changed. While the game writes a save the file
// is cut short or mixes old and new bytes for a moment: a read that fails on a file written
// within the last seconds keeps what was shown and is tried again at the next poll.
class SaveWatcher
{
public:
    explicit SaveWatcher(std::filesystem::path fileOrFolder);

    // Looks at the file; true when the result changed (another save, new contents, a problem).
    bool poll();
    const SaveReader::Result &result() const { return m_result; }
    // The file shown, or the folder when it holds no save.
    const std::filesystem::path &shown() const { return m_shown; }
    const std::filesystem::path &watched() const { return m_target; }

    // How long after a write a failed read counts as the game still writing.
    static constexpr std::chrono::seconds settling{3};

private:
    struct Stamp
    {
        std::filesystem::path file;
        std::uintmax_t size = 0;
        std::filesystem::file_time_type time;
        bool operator==(const Stamp &) const = default;
    };

    std::filesystem::path m_target;
    std::filesystem::path m_shown;
    std::optional<Stamp> m_stamp;
    SaveReader::Result m_result;
};

} // namespace gamesave
