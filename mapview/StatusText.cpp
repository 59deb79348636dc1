/*
 * Builds the status line's texts: item descriptions with positions in whole world units,
 * explanations of link and teleport failures by LinkStatus, and short notices for each toggle and
 * query. Kind names, the not-running text and teleport hints come from gamelink::TextTable and are
 * read as Latin-1.
 */
#include "mapview/StatusText.h"

#include "gamelink/TextTable.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace mapview {

namespace {

QString text(std::string_view s)
{
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

// Map units to whole world units, truncated toward zero. Values read from the game can be
// anything, so NaN and out-of-range values are pinned instead of overflowing the conversion.
std::int32_t wholeWorldUnits(float mapUnits)
{
    // Map units are scaled by 6000 and truncated toward zero: 0.5 gives 3000 and -0.0001 gives 0.
    const double world = std::trunc(static_cast<double>(mapUnits) * 6000.0);
    // NaN fails both comparisons below, so it is caught first and shown as 0.
    if (std::isnan(world))
        return 0;
    // Both limits are exact in a double, so -2147483648 and 2147483647 come back as themselves,
    // and anything beyond them is pinned to the nearer one.
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    if (world <= lo)
        return std::numeric_limits<std::int32_t>::min();
    if (world >= hi)
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(world);
}

QString releaseText(gamelink::GameRelease release)
{
    return QString::fromLatin1(gamelink::releaseName(release));
}

} // namespace

QString StatusText::notRunning(const QString &prefix)
{
    // The prefix goes first, so a teleport text reads as its prefix followed by the not-running
    // text.
    return prefix + text(gamelink::TextTable::notRunningText);
}

QString StatusText::itemInfo(const gamelink::MapItem &item)
{
    // Reads as "<kind name> #<number> at (x/y/z)", with each coordinate in whole world units.
    return text(gamelink::TextTable::kindName(item.kind)) + QStringLiteral(" #") +
           QString::number(item.number) + QStringLiteral(" at (") +
           QString::number(wholeWorldUnits(item.x)) + QLatin1Char('/') +
           QString::number(wholeWorldUnits(item.y)) + QLatin1Char('/') +
           QString::number(wholeWorldUnits(item.z)) + QLatin1Char(')');
}

QString StatusText::linkProblem(gamelink::LinkStatus status, gamelink::GameRelease release)
{
    using gamelink::LinkStatus;
    switch (status) {
    case LinkStatus::AccessDenied:
        return QStringLiteral("GTA:SA found, but reading its memory was refused: "
                              "see Permissions in the README");
    case LinkStatus::UnsupportedRelease:
        // The release's name fills %1, so the player sees which release was found.
        return QStringLiteral("GTA:SA %1 is not supported: use release 1.0 US or 1.0 EU")
            .arg(releaseText(release));
    case LinkStatus::UnknownProcess:
        return QStringLiteral("The window \"GTA: San Andreas\" is no known GTA:SA release: "
                              "close it and start the game");
    // Statuses without a message of their own fall back to the not-running text.
    case LinkStatus::Ok:
    case LinkStatus::NotRunning:
    case LinkStatus::PlayerUnreadable:
    case LinkStatus::WriteFailed:
        break;
    }
    return notRunning();
}

QString StatusText::teleportFailed(gamelink::LinkStatus status, gamelink::GameRelease release)
{
    using gamelink::LinkStatus;
    switch (status) {
    case LinkStatus::AccessDenied:
        return teleportPrefix +
               QStringLiteral("access to GTA:SA was refused: see Permissions in the README");
    case LinkStatus::UnsupportedRelease:
        return teleportPrefix +
               QStringLiteral("GTA:SA %1 is not supported").arg(releaseText(release));
    case LinkStatus::UnknownProcess:
        return teleportPrefix +
               QStringLiteral("the window \"GTA: San Andreas\" is no known GTA:SA release");
    case LinkStatus::PlayerUnreadable:
        return teleportPrefix +
               QStringLiteral("the player could not be read: wait until the game has loaded");
    case LinkStatus::WriteFailed:
        return teleportPrefix + QStringLiteral("GTA:SA refused the new position: "
                                               "see Permissions in the README");
    // Here only Ok and NotRunning fall back; the player and write failures get their own reasons
    // after the prefix.
    case LinkStatus::Ok:
    case LinkStatus::NotRunning:
        break;
    }
    return notRunning(teleportPrefix);
}

QString StatusText::gameFound(gamelink::GameRelease release)
{
    return QStringLiteral("GTA:SA found: ") + releaseText(release);
}

QString StatusText::playerNotFound()
{
    return QStringLiteral("CJ not found yet: load a game");
}

QString StatusText::kindToggled(int kind, bool visible)
{
    // The kind name, then "s ", then "visible" or "invisible".
    return text(gamelink::TextTable::kindName(kind)) + QStringLiteral("s ") +
           (visible ? QString() : QStringLiteral("in")) + QStringLiteral("visible");
}

QString StatusText::kindHighlighted(int kind, qsizetype count)
{
    // count is shown as given, for example "<kind name>s highlighted. (12 left)".
    return text(gamelink::TextTable::kindName(kind)) + QStringLiteral("s highlighted. (") +
           QString::number(count) + QStringLiteral(" left)");
}

QString StatusText::trailToggled(bool visible)
{
    return QStringLiteral("path ") + (visible ? QString() : QStringLiteral("in")) +
           QStringLiteral("visible.");
}

QString StatusText::trailCleared()
{
    return QStringLiteral("path cleared.");
}

QString StatusText::liveView(bool on)
{
    return on ? QStringLiteral("live view on.") : QStringLiteral("live view off.");
}

QString StatusText::following(bool on)
{
    return on ? QStringLiteral("following CJ.") : QStringLiteral("not following CJ.");
}

// worldDistance is truncated and then printed with no decimals, so 1234.9 reads "1234 m away".
QString StatusText::nearest(const gamelink::MapItem &item, double worldDistance)
{
    // Formatted from the double: an item far off the map must not overflow an integer.
    return itemInfo(item) + QStringLiteral(", ") +
           QString::number(std::trunc(worldDistance), 'f', 0) + QStringLiteral(" m away");
}

QString StatusText::nothingLeft()
{
    return QStringLiteral("nothing left to find.");
}

QString StatusText::leftCounts(const std::array<qsizetype, gamelink::itemKindCount> &counts)
{
    QString title = QStringLiteral("left:");
    // Kind 0 is left out: the list starts at kind 1, the first entry is joined by a space and the
    // rest by commas.
    for (int kind = 1; kind < gamelink::itemKindCount; ++kind) {
        title += (kind == 1 ? QStringLiteral(" ") : QStringLiteral(", ")) +
                 text(gamelink::TextTable::kindName(kind)) + QStringLiteral("s ") +
                 QString::number(counts[static_cast<std::size_t>(kind)]);
    }
    return title;
}

QString StatusText::teleportQuestion(const gamelink::MapItem &item)
{
    // The warning and the kind's hint from TextTable are appended straight after the "?".
    return QStringLiteral("Teleport CJ to ") + text(gamelink::TextTable::kindName(item.kind)) +
           QStringLiteral(" #") + QString::number(item.number) + QStringLiteral(" ?") +
           text(gamelink::TextTable::teleportWarning) +
           text(gamelink::TextTable::teleportHint(item.kind));
}

} // namespace mapview
