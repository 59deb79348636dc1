#include "gamesave/SaveText.h"

#include <cstdio>

namespace gamesave {

namespace {

// The fields kept within their ranges, so that a damaged time prints as digits, not garbage.
int within(int value, int low, int high)
{
    return value < low ? low : value > high ? high : value;
}

} // namespace

std::string SaveText::shown(std::string_view file, const SavedTime &saved)
{
    char when[32];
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
