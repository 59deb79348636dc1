#include "session/GameOrSaveSource.h"

#include "gamesave/SaveFinder.h"
#include "session/SaveSource.h"

namespace session {

GameOrSaveSource::GameOrSaveSource(std::unique_ptr<gamelink::ProcessMemory> memory)
    : m_link(std::move(memory))
{
}

Reading GameOrSaveSource::read()
{
    Reading live = m_link.read();
    const bool unreadable = live.status == gamelink::LinkStatus::UnsupportedRelease ||
                            live.status == gamelink::LinkStatus::AccessDenied;
    m_showingSave = false;
    if (live.found || !unreadable) {
        m_save.reset();
        m_searched.reset();
        return live;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!m_searched || now - *m_searched >= searchEvery) {
        m_searched = now;
        const std::optional<std::filesystem::path> newest =
            gamesave::SaveFinder::newestInUsualFolders();
        if (!newest)
            m_save.reset();
        else if (!m_save || m_save->watched() != *newest)
            m_save.emplace(*newest);
        else
            m_save->poll();
    } else if (m_save) {
        m_save->poll();
    }
    if (!m_save || !m_save->result().ok())
        return live;
    Reading reading = SaveSource::reading(m_save->result(), m_save->shown());
    // The aids work on it as on the game; the status names the release or the refusal.
    reading.origin.instead = live.status;
    reading.release = live.release;
    m_showingSave = true;
    return reading;
}

bool GameOrSaveSource::readPlayer(Reading &reading)
{
    // A save's CJ stands still; the next whole read looks for the game again.
    return !m_showingSave && m_link.readPlayer(reading);
}

gamelink::LinkStatus GameOrSaveSource::teleport(const gamelink::MapItem &item)
{
    return m_showingSave ? gamelink::LinkStatus::FromSave : m_link.teleport(item);
}

} // namespace session
