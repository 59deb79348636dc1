#pragma once

#include "mapview/Overlay.h"

#include <QString>
#include <string>
#include <vector>

namespace mapview {

// The command line's overlay options: --overlay (the overlay alone, no map window),
// --overlay-size N, --overlay-corner NAME, --overlay-range M, --overlay-opacity PERCENT and
// --overlay-display DISPLAY; the O key's overlay takes them too.
class OverlayOptions
{
public:
    bool alone = false;
    Overlay::Options options;
    // Why the line can't be followed, for the user; empty when it can.
    QString error;

    static OverlayOptions parse(int argc, const char *const *argv);
    // The arguments Qt is given: with --overlay-display, Qt's connection goes to that display
    // while the game link goes on finding the game on $DISPLAY.
    std::vector<std::string> qtArguments(int argc, const char *const *argv) const;
};

} // namespace mapview
