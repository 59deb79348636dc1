/*
 * Turns a save file followed by a watcher into the same readings the running game gives: CJ first,
 * then each saved item, the situation with its counts, and the tags left unplaced. Every read
 * after the first polls the watcher, because building it already read the file; teleport always
 * answers FromSave.
 */
#include "session/SaveSource.h"

#include <cmath>
#include <ctime>
#include <utility>

namespace session {

namespace {

// The PC's local time of the save as a point in time; none for a time that names no day.
std::optional<std::chrono::system_clock::time_point> pointOf(const gamesave::SavedTime &saved)
{
    // Only the date is checked; hour, minute and second go to mktime unchecked.
    if (saved.year < 1990 || saved.month < 1 || saved.month > 12 || saved.day < 1 || saved.day > 31)
        return std::nullopt;
    std::tm local{};
    local.tm_year = saved.year - 1900;
    local.tm_mon = saved.month - 1;
    local.tm_mday = saved.day;
    local.tm_hour = saved.hour;
    local.tm_min = saved.minute;
    local.tm_sec = saved.second;
    // With -1, mktime decides from the PC's zone whether daylight saving held on that day.
    local.tm_isdst = -1;
    const std::time_t t = std::mktime(&local);
    // mktime gives -1 for a time it cannot represent.
    if (t == static_cast<std::time_t>(-1))
        return std::nullopt;
    return std::chrono::system_clock::from_time_t(t);
}

} // namespace

SaveSource::SaveSource(std::filesystem::path fileOrFolder) : m_watcher(std::move(fileOrFolder)) {}

Reading SaveSource::read()
{
    // The watcher read the file when it was made; each later read looks at it again.
    if (!m_first)
        m_watcher.poll();
    m_first = false;
    return reading(m_watcher.result(), m_watcher.shown());
}

gamelink::LinkStatus SaveSource::teleport(const gamelink::MapItem &)
{
    return gamelink::LinkStatus::FromSave;
}

Reading SaveSource::reading(const gamesave::SaveReader::Result &result,
                            const std::filesystem::path &file)
{
    Reading reading;
    reading.origin.kind = Origin::Kind::Save;
    reading.origin.file = file.filename().string();
    // An unreadable save still gives a reading: found stays false, and the reader's text becomes
    // the origin's problem.
    if (!result.ok()) {
        reading.status = gamelink::LinkStatus::SaveUnreadable;
        reading.origin.problem = result.text;
        return reading;
    }
    const gamesave::SaveContents &save = *result.contents;
    reading.origin.saved = pointOf(save.saved);
    reading.found = true;
    reading.status = gamelink::LinkStatus::Ok;
    // Outdoors the camera stood beside CJ; indoors its place is the interior's own space.
    const bool outdoors = save.area == 0 && std::isfinite(save.camera[0]) &&
                          std::isfinite(save.camera[1]) && std::isfinite(save.camera[2]);
    // Indoors or with a non-finite camera, CJ keeps (0, 0, 0) and playerKnown is false, but the CJ
    // item is still pushed first, so items always start with the player.
    reading.playerKnown = outdoors;
    gamelink::MapItem cj;
    cj.kind = gamelink::ItemKind::CJ;
    if (outdoors) {
        cj.x = save.camera[0];
        cj.y = save.camera[1];
        cj.z = save.camera[2];
    }
    reading.items.push_back(cj);
    for (const gamesave::SavedItem &saved : save.items) {
        gamelink::MapItem item;
        item.kind = saved.kind;
        item.number = saved.number;
        item.x = saved.x;
        item.y = saved.y;
        item.z = saved.z;
        item.locked = saved.locked;
        reading.items.push_back(item);
    }
    gamelink::GameSituation &situation = reading.situation;
    situation.area = save.area;
    // A save carries no pause, menu or cutscene, so each is set false.
    situation.paused = false;
    situation.menu = false;
    situation.cutscene = false;
    situation.cities = save.cities;
    situation.progress = save.progress;
    // Only the kinds the save counts are set; the others keep their defaults.
    for (std::size_t kind = 0; kind < save.counts.size(); ++kind)
        if (save.counts[kind])
            situation.counts[kind] =
                gamelink::GameSituation::Count{save.counts[kind]->found, save.counts[kind]->total};
    // The save gives only how many tags remain, not where they are.
    reading.unplaced[static_cast<std::size_t>(gamelink::ItemKind::Tag)] = save.tagsLeft;
    return reading;
}

} // namespace session
