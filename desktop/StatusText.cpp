/*
 * Builds the texts of the status line and the teleport question as QStrings. Most come from
 * Latin-1 string_views in the gamelink, hunt and gamesave text tables, turned into QStrings by the
 * local helpers; the rest are literals written here. found and notFound prefer the save's own
 * status whenever the session's reading yields one, and fall back to the release or the link's
 * problem. leftCounts assembles one clause per kind, then adds notes on unplaced, locked and
 * disagreeing counts, and finally the game's progress.
 */
#include "desktop/StatusText.h"

#include "gamelink/ItemText.h"
#include "gamelink/TextTable.h"
#include "gamesave/SaveText.h"
#include "hunt/RouteText.h"
#include "session/GameSession.h"
#include "session/OriginText.h"

#include <cmath>

namespace desktop {

namespace {

// The view is taken by pointer and size, so a string_view that is not null-terminated still
// converts exactly its own characters.
QString text(std::string_view s)
{
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

QString releaseText(gamelink::GameRelease release)
{
    return QString::fromLatin1(gamelink::releaseName(release));
}

} // namespace

QString StatusText::notRunning(const QString &prefix)
{
    return prefix + text(gamelink::TextTable::notRunningText);
}

QString StatusText::itemInfo(const gamelink::MapItem &item)
{
    return text(gamelink::ItemText::title(item));
}

QString StatusText::linkProblem(gamelink::LinkStatus status, gamelink::GameRelease release)
{
    return text(gamelink::ItemText::linkProblem(status, release));
}

QString StatusText::teleportFailed(gamelink::LinkStatus status, gamelink::GameRelease release)
{
    return text(gamelink::ItemText::teleportFailed(status, release));
}

QString StatusText::gameFound(gamelink::GameRelease release)
{
    return QStringLiteral("GTA:SA found: ") + releaseText(release);
}

QString StatusText::found(const session::Snapshot &shot)
{
    // A reading that describes a save wins over the live game's release, so the line tells which
    // save is shown.
    if (const auto save = session::OriginText::status(shot.reading))
        return QString::fromStdString(*save);
    return gameFound(shot.release());
}

QString StatusText::notFound(const session::Snapshot &shot)
{
    // The save's status is checked first here too; only without it does the link status decide
    // between "not running" and a specific problem.
    if (const auto save = session::OriginText::status(shot.reading))
        return QString::fromStdString(*save);
    if (shot.status() == gamelink::LinkStatus::NotRunning)
        return notRunning();
    return linkProblem(shot.status(), shot.release());
}

QString StatusText::playerNotFound()
{
    return QStringLiteral("CJ not found yet: load a game");
}

QString StatusText::kindToggled(int kind, bool visible)
{
    // Appends "in" only when hidden, so the word reads "visible" or "invisible" after the kind's
    // plural.
    return text(gamelink::TextTable::kindName(kind)) + QStringLiteral("s ") +
           (visible ? QString() : QStringLiteral("in")) + QStringLiteral("visible");
}

QString StatusText::kindHighlighted(int kind, qsizetype count)
{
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

QString StatusText::proximitySound(bool on)
{
    return on ? QStringLiteral("proximity sound on.") : QStringLiteral("proximity sound off.");
}

QString StatusText::noAudioOutput(const QString &reason)
{
    return QStringLiteral("proximity sound: no audio output (%1)").arg(reason);
}

QString StatusText::following(bool on)
{
    return on ? QStringLiteral("following CJ.") : QStringLiteral("not following CJ.");
}

QString StatusText::nearest(const gamelink::MapItem &item, double worldDistance)
{
    // Formatted from the double: an item far off the map must not overflow an integer.
    return itemInfo(item) + QStringLiteral(", ") +
           QString::number(std::trunc(worldDistance), 'f', 0) + QStringLiteral(" m away");
}

QString StatusText::nothingLeft()
{
    return QString::fromLatin1(hunt::RouteText::nothingLeft);
}

QString StatusText::routeToggled(bool on)
{
    return on ? QStringLiteral("route on.") : QStringLiteral("route off.");
}

QString StatusText::route(const hunt::Route &route)
{
    return text(hunt::RouteText::title(route));
}

QString StatusText::leftCounts(const std::array<qsizetype, gamelink::itemKindCount> &counts)
{
    // Zero locked and zero unplaced arrays and a default situation add no notes beyond the plain
    // counts.
    return leftCounts(counts, {}, {});
}

QString StatusText::leftCounts(const std::array<qsizetype, gamelink::itemKindCount> &counts,
                               const std::array<qsizetype, gamelink::itemKindCount> &locked,
                               const gamelink::GameSituation &situation,
                               const std::array<std::int32_t, gamelink::itemKindCount> &unplaced)
{
    QString title = QStringLiteral("left:");
    // Starts at kind 1, so index 0 of each array never appears in the text.
    for (int kind = 1; kind < gamelink::itemKindCount; ++kind) {
        const auto index = static_cast<std::size_t>(kind);
        // Unplaced ones are added to the listed ones: 3 listed and 2 unplaced read as 5, followed
        // by the unplaced note.
        const qsizetype left = counts[index] + unplaced[index];
        title += (kind == 1 ? QStringLiteral(" ") : QStringLiteral(", ")) +
                 text(gamelink::TextTable::kindName(kind)) + QStringLiteral("s ") +
                 QString::number(left);
        if (unplaced[index] > 0)
            title += text(gamesave::SaveText::tagsUnplaced);
        if (locked[index] > 0)
            title += QStringLiteral(" (%1 locked)").arg(locked[index]);
        // Only a modded game has been seen to disagree, and its player should know which list
        // to trust.
        if (const auto &game = situation.counts[index];
            game && qsizetype(game->total) - qsizetype(game->collected) != left)
            title +=
                QStringLiteral(" (the game counts %1 of %2)").arg(game->collected).arg(game->total);
    }
    // A missing or non-finite progress is left out rather than printed; 47.26 prints as "progress
    // 47.3 %".
    if (situation.progress && std::isfinite(*situation.progress))
        title += QStringLiteral("; progress ") + QString::number(*situation.progress, 'f', 1) +
                 QStringLiteral(" %");
    return title;
}

std::optional<QString> StatusText::situation(const gamelink::GameSituation &situation)
{
    // Inside takes precedence over halted when both hold; any other situation yields nothing.
    if (situation.inside())
        return QStringLiteral("CJ is inside: shown where he went in.");
    if (situation.halted())
        return QStringLiteral("game paused.");
    return std::nullopt;
}

std::optional<gamelink::LinkStatus>
StatusText::teleportRefusal(const gamelink::GameSituation &situation)
{
    // The session holds the rule; the title only words it.
    const gamelink::LinkStatus why = session::GameSession::refusal(situation);
    // Ok means the situation allows a teleport, so it maps to no reason at all.
    if (why == gamelink::LinkStatus::Ok)
        return std::nullopt;
    return why;
}

QString StatusText::teleportRefused(const gamelink::MapItem &item, gamelink::LinkStatus reason)
{
    return itemInfo(item) + QStringLiteral("; ") +
           text(gamelink::ItemText::teleportRefusal(reason));
}

QString StatusText::teleportQuestion(const gamelink::MapItem &item)
{
    return text(gamelink::ItemText::teleportQuestion(item));
}

} // namespace desktop
