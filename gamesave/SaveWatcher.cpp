#include "gamesave/SaveWatcher.h"

#include "gamesave/SaveFinder.h"

#include <system_error>
#include <utility>

namespace gamesave {

namespace fs = std::filesystem;

SaveWatcher::SaveWatcher(fs::path fileOrFolder) : m_target(std::move(fileOrFolder))
{
    poll();
}

bool SaveWatcher::poll()
{
    const std::optional<fs::path> file = SaveFinder::resolve(m_target);
    if (!file) {
        const bool changed = m_stamp.has_value() || m_result.ok() || m_shown != m_target;
        m_stamp.reset();
        m_shown = m_target;
        m_result = {SaveReader::Problem::Unreadable,
                    "no save GTASAsf1.b to GTASAsf8.b in " + m_target.string(), std::nullopt};
        return changed;
    }
    std::error_code error;
    Stamp stamp{*file, fs::file_size(*file, error), {}};
    if (!error)
        stamp.time = fs::last_write_time(*file, error);
    // A clock of whole seconds (the C runtime's on Windows) names two saves within one second
    // alike, and the game rewrites its file in place at the same size: while the file is that
    // new, it is read again.
    const bool fresh = !error && fs::file_time_type::clock::now() - stamp.time < settling;
    if (!error && m_stamp && *m_stamp == stamp && !fresh)
        return false;

    SaveReader::Result read = SaveReader::readFile(*file);
    // The game may be writing it: keep the save shown from that file, and look again.
    const bool writing = !error && !read.ok() && m_result.ok() && m_shown == *file &&
                         fs::file_time_type::clock::now() - stamp.time < settling;
    if (writing)
        return false;
    m_shown = *file;
    if (error)
        m_stamp.reset();
    else
        m_stamp = stamp;
    m_result = std::move(read);
    return true;
}

} // namespace gamesave
