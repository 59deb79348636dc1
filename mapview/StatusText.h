#pragma once

#include "gamelink/GameRelease.h"
#include "gamelink/ItemKind.h"
#include "gamelink/LinkStatus.h"
#include "gamelink/MapItem.h"
#include "gamelink/TextTable.h"
#include "hunt/Route.h"

#include <QString>
#include <array>

namespace mapview {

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

    static QString teleportQuestion(const gamelink::MapItem &item);

    static inline const QString teleportPrefix =
        QString::fromLatin1(gamelink::TextTable::teleportPrefix.data(),
                            qsizetype(gamelink::TextTable::teleportPrefix.size()));
};

} // namespace mapview
