/*
 * Turns a SavedTime into the texts the map shows, and a system_clock time into a local SavedTime;
 * both formatters clamp each field before printing.
 */
#include "gamesave/SaveText.h"

#include <cstdio>
#include <ctime>

namespace gamesave {

namespace {

// The fields kept within their ranges, so that a damaged time prints as digits, not garbage.
int within(int value, int low, int high)
{
    // Example: a month of 123 prints as 99 and a negative year as 0000, so each field keeps its
    // width.
    return value < low ? low : value > high ? high : value;
}

} // namespace

SavedTime SaveText::local(std::chrono::system_clock::time_point when)
{
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm tm{};
#ifdef _WIN32
    // localtime_s takes the result first, localtime_r the time first.
    localtime_s(&tm, &t);
#else
    localtime_r(&t, &tm);
#endif
    // std::tm counts years from 1900 and months from 0, hence the offsets.
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::string SaveText::shown(std::string_view file, const SavedTime &saved)
{
    char when[32];
    // Seconds are left out of this text; iso keeps them.
    std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d", within(saved.year, 0, 9999),
                  within(saved.month, 0, 99), within(saved.day, 0, 99), within(saved.hour, 0, 99),
                  within(saved.minute, 0, 99));
    return "from save " + std::string(file) + " (saved " + when + ")";
}

std::string SaveText::iso(const SavedTime &saved)
{
    char when[32];
    std::snprintf(when, sizeof when, "%04d-%02d-%02dT%02d:%02d:%02d", within(saved.year, 0, 9999),
                  within(saved.month, 0, 99), within(saved.day, 0, 99), within(saved.hour, 0, 99),
                  within(saved.minute, 0, 99), within(saved.second, 0, 99));
    return when;
}

} // namespace gamesave
