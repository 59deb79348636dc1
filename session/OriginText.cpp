/*
 * Picks a reading's origin line, checking in order: the running game, an unusable save, a save
 * standing in for an unreadable game, a save without a time, and otherwise the file with its local
 * save time.
 */
#include "session/OriginText.h"

#include "gamelink/ItemText.h"
#include "gamesave/SaveText.h"

namespace session {

std::optional<std::string> OriginText::status(const Reading &reading)
{
    const Origin &origin = reading.origin;
    if (origin.kind != Origin::Kind::Save)
        return std::nullopt;
    if (!reading.found)
        return origin.problem;
    if (origin.instead != gamelink::LinkStatus::Ok)
        return gamelink::ItemText::linkProblem(origin.instead, reading.release, origin.file);
    if (!origin.saved)
        return "from save " + origin.file;
    return gamesave::SaveText::shown(origin.file, gamesave::SaveText::local(*origin.saved));
}

} // namespace session
