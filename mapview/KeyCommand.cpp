/*
 * Turns one key press into a change of the view, of MapState's flag word or toggles, or a query
 * through the game link, and returns the status text that answers it, or nothing when there is
 * nothing to say. The flag word holds one bit per item kind (1 << kind) beside MapState::trailBit,
 * so the digit keys and P flip single bits of the same word that Nearest and the highlighting
 * read.
 */
#include "mapview/KeyCommand.h"

#include "gamelink/GameLink.h"
#include "hunt/LeftCounts.h"
#include "hunt/Nearest.h"
#include "mapview/MapState.h"
#include "mapview/StatusText.h"

#include <algorithm>
#include <array>

namespace mapview {

// Unhandled keys, a failed refresh and a plain 0 all give std::nullopt, which leaves the status
// line as it was.
std::optional<QString> KeyCommand::apply(MapState &state, gamelink::GameLink &link, int key,
                                         Qt::KeyboardModifiers modifiers)
{
    View &view = state.view();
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
    case Qt::Key_C:
        // Nothing is said while the game can't be read or lists no items; only after that is the
        // player checked, and the view centers on the first listed item.
        if (!link.refresh() || link.items().empty())
            return std::nullopt;
        if (!link.playerKnown())
            return StatusText::playerNotFound();
        view.centerOn(link.items().front(), 0.5f);
        return StatusText::itemInfo(link.items().front());
    case Qt::Key_P:
        if (modifiers & Qt::ControlModifier) {
            state.trail().clear();
            return StatusText::trailCleared();
        }
        // XOR flips only the trail bit and leaves each kind's bit as it was.
        state.setFlags(state.flags() ^ MapState::trailBit);
        return StatusText::trailToggled((state.flags() & MapState::trailBit) != 0);
    case Qt::Key_1:
    case Qt::Key_2:
    case Qt::Key_3:
    case Qt::Key_4:
    case Qt::Key_5:
    case Qt::Key_6: {
        // Key_1 to Key_6 are consecutive key codes, so 1 gives kind 0 and 6 gives kind 5.
        const int kind = key - Qt::Key_1;
        if (modifiers & Qt::ControlModifier) {
            // Replaces the whole word: the trail hides and a drag in progress ends.
            state.setFlags(1 << kind);
            const auto &items = link.items();
            // Counted over the items of the link's last read, with no refresh first.
            const auto count = std::count_if(
                items.begin(), items.end(), [kind](const auto &item) { return item.kind == kind; });
            return StatusText::kindHighlighted(kind, count);
        }
        state.setFlags(state.flags() ^ (1 << kind));
        return StatusText::kindToggled(kind, state.showsKind(kind));
    }
    case Qt::Key_L:
        state.setLiveView(!state.liveView());
        return StatusText::liveView(state.liveView());
    case Qt::Key_B:
        state.setSound(!state.sound());
        return StatusText::proximitySound(state.sound());
    case Qt::Key_F:
        state.setFollowing(!state.following());
        return StatusText::following(state.following());
    case Qt::Key_R:
        state.setRouteOn(!state.routeOn());
        return StatusText::routeToggled(state.routeOn());
    case Qt::Key_N: {
        if (!link.refresh())
            return std::nullopt;
        // Without his place there is nothing to measure from.
        if (!link.playerKnown())
            return StatusText::playerNotFound();
        // The flag word is passed on as the filter of kinds to search; an empty result is reported
        // as nothing left.
        const auto nearest = hunt::Nearest::find(link.items(), state.flags());
        if (!nearest)
            return StatusText::nothingLeft();
        view.centerOn(nearest->item, 1.0f);
        return StatusText::nearest(nearest->item, nearest->worldDistance);
    }
    case Qt::Key_0: {
        if (!(modifiers & Qt::ControlModifier) || !link.refresh())
            return std::nullopt;
        const hunt::LeftCounts::Counts left = hunt::LeftCounts::of(link.items());
        const hunt::LeftCounts::Counts locked = hunt::LeftCounts::lockedOf(link.items());
        // LeftCounts' counts are copied into qsizetype arrays of itemKindCount entries, the form
        // StatusText takes; they are zero-initialized, so an entry not copied reads 0.
        std::array<qsizetype, gamelink::itemKindCount> counts{};
        std::array<qsizetype, gamelink::itemKindCount> lockedCounts{};
        std::copy(left.begin(), left.end(), counts.begin());
        std::copy(locked.begin(), locked.end(), lockedCounts.begin());
        return StatusText::leftCounts(counts, lockedCounts, link.situation());
    }
    default:
        return std::nullopt;
    }
}

} // namespace mapview
