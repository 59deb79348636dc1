#pragma once

#include "gamelink/GameRelease.h"
#include "gamelink/GameSituation.h"
#include "gamelink/ItemKind.h"
#include "gamelink/LinkStatus.h"
#include "gamelink/MapItem.h"
#include "gamelink/TextTable.h"
#include "hunt/Route.h"
#include "session/Snapshot.h"

#include <QString>
#include <array>
#include <optional>

namespace desktop {

// The texts of the window title, which is the program's status line, and of the teleport
// question.
class StatusText
{
public:
    static QString notRunning(const QString &prefix = {});
    // "tag #7 at (1500/-600/12)": world units truncated toward zero.
    static QString itemInfo(const gamelink::MapItem &item);
    // Why a refresh found no game to show, with what to do about it.
    static QString linkProblem(gamelink::LinkStatus status, gamelink::GameRelease release);
    static QString teleportFailed(gamelink::LinkStatus status, gamelink::GameRelease release);
    // The game came back, or was there from the start: "GTA:SA found: 1.0 US".
    static QString gameFound(gamelink::GameRelease release);
    // What the status says while the source is found: the release of the game, or which save
    // is shown and when it was written.
    static QString found(const session::Snapshot &shot);
    // What it says while not: the link's problem, or why the save cannot be shown.
    static QString notFound(const session::Snapshot &shot);
    // The game runs but has shown no player yet (the main menu, a load screen).
    static QString playerNotFound();

    static QString kindToggled(int kind, bool visible);
    static QString kindHighlighted(int kind, qsizetype count);
    static QString trailToggled(bool visible);
    static QString trailCleared();

    static QString liveView(bool on);
    static QString following(bool on);
    static QString proximitySound(bool on);
    static QString noAudioOutput(const QString &reason);
    // "tag #0 at (1500/-1500/19), 948 m away": the distance in whole world units.
    static QString nearest(const gamelink::MapItem &item, double worldDistance);
    static QString nothingLeft();
    static QString routeToggled(bool on);
    // "route: 47 to find, 23.4 km; next tag #12 at (1500/-600/12), 240 m away", or nothing left.
    static QString route(const hunt::Route &route);
    // Per collectible kind (tag to jump), indexed by kind: "left: tags 2, snapshots 2, ...".
    static QString leftCounts(const std::array<qsizetype, gamelink::itemKindCount> &counts);
    // The same, with what the game says beside it: after a kind's count the ones in cities not
    // open yet, where it has any, and the game's own count where it disagrees with the list
    // (its total less its collected is not what is listed); at the end the game's progress.
    // Unplaced ones (a save's tags) count among those left, and the text says they have no
    // place.
    static QString
    leftCounts(const std::array<qsizetype, gamelink::itemKindCount> &counts,
               const std::array<qsizetype, gamelink::itemKindCount> &locked,
               const gamelink::GameSituation &situation,
               const std::array<std::int32_t, gamelink::itemKindCount> &unplaced = {});

    // Why the map shows CJ where it does, or holds still: indoors and paused; nothing while he
    // plays.
    static std::optional<QString> situation(const gamelink::GameSituation &situation);
    // The reason the game's situation gives a teleport no chance, as the link would refuse it.
    static std::optional<gamelink::LinkStatus>
    teleportRefusal(const gamelink::GameSituation &situation);
    // The item's title and why no teleport is offered: "tag #0 at (...); no teleport while ...".
    static QString teleportRefused(const gamelink::MapItem &item, gamelink::LinkStatus reason);

    static QString teleportQuestion(const gamelink::MapItem &item);

    static inline const QString teleportPrefix =
        QString::fromLatin1(gamelink::TextTable::teleportPrefix.data(),
                            qsizetype(gamelink::TextTable::teleportPrefix.size()));
};

} // namespace desktop
