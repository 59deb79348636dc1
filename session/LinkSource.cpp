/*
 * Serves the session's game link as a snapshot source: read refreshes the link and copies all of
 * its state into a new reading, and readPlayer patches only the player and situation of an earlier
 * one.
 */
#include "session/LinkSource.h"

namespace session {

LinkSource::LinkSource(std::unique_ptr<gamelink::ProcessMemory> memory) : m_link(std::move(memory))
{
}

Reading LinkSource::read()
{
    Reading reading;
    reading.found = m_link.refresh();
    reading.status = m_link.status();
    reading.release = m_link.release();
    reading.playerKnown = m_link.playerKnown();
    reading.items = m_link.items();
    reading.situation = m_link.situation();
    return reading;
}

bool LinkSource::readPlayer(Reading &reading)
{
    // With no earlier find, no player item or a failed quick look, it returns false untouched, and
    // the caller reads whole.
    if (!reading.found || reading.items.empty() || !m_link.refreshPlayer())
        return false;
    reading.playerKnown = m_link.playerKnown();
    reading.items.front() = m_link.items().front();
    reading.situation = m_link.situation();
    return true;
}

gamelink::LinkStatus LinkSource::teleport(const gamelink::MapItem &item)
{
    m_link.teleport(item);
    return m_link.status();
}

} // namespace session
