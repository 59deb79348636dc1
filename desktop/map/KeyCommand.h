#pragma once

#include <QString>
#include <Qt>
#include <optional>

namespace desktop {

class MapState;
class SessionClock;

// The keyboard commands. Control is read only for the trail key and the digits (0 counts only
// with it); every other key acts the same whatever modifiers it carries.
class KeyCommand
{
public:
    // Applies one key press and returns the title it sets, if any. The caller rebuilds and
    // repaints after every key, command or not. A key that measures from CJ asks the clock for a
    // fresh look. The choices of the hunt change in the state's HuntChoices; a choice that
    // another face refuses at once (the sound without audio output) gets no title here.
    static std::optional<QString> apply(MapState &state, SessionClock &clock, int key,
                                        Qt::KeyboardModifiers modifiers);
};

} // namespace desktop
