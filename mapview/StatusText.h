#pragma once

#include "gamelink/GameRelease.h"
#include "gamelink/LinkStatus.h"
#include "gamelink/MapItem.h"

#include <QString>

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

    static QString kindToggled(int kind, bool visible);
    static QString kindHighlighted(int kind, qsizetype count);
    static QString trailToggled(bool visible);
    static QString trailCleared();

    static QString teleportQuestion(const gamelink::MapItem &item);

    static inline const QString teleportPrefix = QStringLiteral("Couldn't teleport, ");
};

} // namespace mapview
