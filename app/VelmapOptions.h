#pragma once

#include "app/CommandLine.h"
#include "desktop/overlay/Overlay.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

// Every option of velmap, parsed from the one table that --help prints.
struct VelmapOptions
{
    bool help = false;
    bool version = false;
    bool liveView = false;
    bool fullscreen = false;
    bool resetWindow = false;
    // --save: a save file, or the folder whose newest save is shown, instead of the game.
    std::optional<std::string> save;
    bool sound = false;
    bool noWindow = false;
    double cueRange = 0;
    double cueOnAxis = 0;
    // --overlay: the overlay alone, no map window.
    bool overlayAlone = false;
    desktop::Overlay::Options overlay;
    // The program name and what goes to Qt; with --overlay-display, Qt's connection goes to that
    // display while the game link goes on finding the game on $DISPLAY.
    std::vector<std::string> qtArguments;
    // Why the line can't be followed, for the user; empty when it can.
    std::string error;

    static std::span<const CommandLine::Option> table();
    static VelmapOptions parse(int argc, const char *const *argv);
    static std::string usage();
};
