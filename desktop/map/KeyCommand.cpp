/*
 * Turns one key press on the map into a change of the view, the map's flags, the hunter's choices
 * or the session's trail. It returns the line the status should show as an answer, or nothing when
 * the key has nothing to say. Keys that report on the game (C, N, Ctrl+0) call refreshNow, so the
 * answer is built from a fresh read that every view also hears of. Ctrl+number counts from the
 * session's current snapshot without reading the game again.
 */
#include "desktop/map/KeyCommand.h"

#include "desktop/HuntChoices.h"
#include "desktop/SessionClock.h"
#include "desktop/StatusText.h"
#include "desktop/map/MapState.h"
#include "hunt/LeftCounts.h"
#include "hunt/Nearest.h"
#include "session/GameSession.h"

#include <algorithm>
#include <array>

namespace desktop {

std::optional<QString> KeyCommand::apply(MapState &state, SessionClock &clock, int key,
                                         Qt::KeyboardModifiers modifiers)
{
    View &view = state.view();
    HuntChoices &choices = state.choices();
    switch (key) {
    case Qt::Key_Left:
        view.step(View::Step::Left);
        return std::nullopt;
    case Qt::Key_Right:
        view.step(View::Step::Right);
        return std::nullopt;
    case Qt::Key_Up:
        view.step(View::Step::Up);
        return std::nullopt;
    case Qt::Key_Down:
        view.step(View::Step::Down);
        return std::nullopt;
    case Qt::Key_PageUp:
    case Qt::Key_Plus:
        view.step(View::Step::ZoomIn);
        return std::nullopt;
    case Qt::Key_PageDown:
    case Qt::Key_Minus:
        view.step(View::Step::ZoomOut);
        return std::nullopt;
    case Qt::Key_C: {
        const session::SnapshotPtr shot = clock.refreshNow().snapshot;
        // With no game or no items there is nothing to centre on, and no answer is given.
        if (!shot->found() || shot->items().empty())
            return std::nullopt;
        if (!shot->playerKnown())
            return StatusText::playerNotFound();
        // Centres at a scale of 0.5, where N below uses 1.0.
        view.centerOn(shot->player(), 0.5f);
        return StatusText::itemInfo(shot->player());
    }
    case Qt::Key_P:
        if (modifiers & Qt::ControlModifier) {
            clock.session().clearTrail();
            return StatusText::trailCleared();
        }
        // XOR flips only the trail bit and keeps every kind's bit as it was.
        state.setFlags(state.flags() ^ MapState::trailBit);
        return StatusText::trailToggled((state.flags() & MapState::trailBit) != 0);
    case Qt::Key_1:
    case Qt::Key_2:
    case Qt::Key_3:
    case Qt::Key_4:
    case Qt::Key_5:
    case Qt::Key_6: {
        // Key_1 to Key_6 give kinds 0 to 5, and kind k uses flag bit 1 << k.
        const int kind = key - Qt::Key_1;
        if (modifiers & Qt::ControlModifier) {
            // Replaces the whole word: the trail hides and a drag in progress ends.
            state.setFlags(1 << kind);
            const session::SnapshotPtr shot = clock.session().snapshot();
            const auto &items = shot->items();
            // Counts every item of the kind in the last snapshot, whatever the other flags show.
            const auto count = std::count_if(items.begin(), items.end(), [kind](const auto &item) {
                return item.kind == static_cast<gamelink::ItemKind>(kind);
            });
            return StatusText::kindHighlighted(kind, count);
        }
        state.setFlags(state.flags() ^ (1 << kind));
        return StatusText::kindToggled(kind, state.showsKind(kind));
    }
    case Qt::Key_L:
        choices.setLiveView(!choices.liveView());
        return StatusText::liveView(choices.liveView());
    case Qt::Key_B: {
        // The new value is read back after setting, because a refusal may turn the sound off again
        // before this returns.
        const bool asked = !choices.sound();
        choices.setSound(asked);
        // Refused (no audio output), the sound is off again and the face that refused says why.
        if (choices.sound() != asked)
            return std::nullopt;
        return StatusText::proximitySound(asked);
    }
    case Qt::Key_F:
        choices.setFollowing(!choices.following());
        return StatusText::following(choices.following());
    case Qt::Key_R:
        choices.setRouteOn(!choices.routeOn());
        return StatusText::routeToggled(choices.routeOn());
    case Qt::Key_N: {
        const session::SnapshotPtr shot = clock.refreshNow().snapshot;
        if (!shot->found())
            return std::nullopt;
        // Without his place there is nothing to measure from.
        if (!shot->playerKnown())
            return StatusText::playerNotFound();
        // Searches only the kinds the hunter chose; when none of them is left, the answer says so.
        const auto nearest = hunt::Nearest::find(shot->items(), choices.kinds());
        if (!nearest)
            return StatusText::nothingLeft();
        view.centerOn(nearest->item, 1.0f);
        return StatusText::nearest(nearest->item, nearest->worldDistance);
    }
    case Qt::Key_0: {
        // Plain 0 does nothing; only Ctrl+0 gives the counts.
        if (!(modifiers & Qt::ControlModifier))
            return std::nullopt;
        const session::SnapshotPtr shot = clock.refreshNow().snapshot;
        if (!shot->found())
            return std::nullopt;
        const hunt::LeftCounts::Counts left = hunt::LeftCounts::of(shot->items());
        const hunt::LeftCounts::Counts locked = hunt::LeftCounts::lockedOf(shot->items());
        // Value-initialised, so any kind the counts leave out reads as zero.
        std::array<qsizetype, gamelink::itemKindCount> counts{};
        std::array<qsizetype, gamelink::itemKindCount> lockedCounts{};
        std::copy(left.begin(), left.end(), counts.begin());
        std::copy(locked.begin(), locked.end(), lockedCounts.begin());
        // The reading's unplaced ones are passed along, so a save's tags without a place count
        // among those left.
        return StatusText::leftCounts(counts, lockedCounts, shot->situation(),
                                      shot->reading.unplaced);
    }
    default:
        return std::nullopt;
    }
}

} // namespace desktop
