/*
 * Holds velmap's option table, builds the full --help text around it, and turns a parsed command
 * line into VelmapOptions. parse lets CommandLine read the line first. It copies the Qt arguments
 * and the help and version flags before checking the generic error, so those flags hold whatever
 * was read before any failure. Each value option is then converted and range-checked in turn, and
 * only the first failure is kept. Combinations of options are checked next. An overlay display
 * turns into Qt platform arguments only when the whole line is valid.
 */
#include "app/VelmapOptions.h"

#include "desktop/overlay/OverlayPlacement.h"
#include "desktop/overlay/OverlayProjection.h"
#include "hunt/CueDirection.h"
#include "hunt/CueRule.h"

#include <QString>
#include <cmath>
#include <cstdlib>

namespace {

// The order of the rows is the order of --help; parse looks options up by these exact long names.
constexpr CommandLine::Option options[] = {
    {"--help", "", "show this help and exit", "-h"},
    {"--version", "", "show the version and exit"},
    {"--live-view", "",
     "start with live view on: the map redraws at every trail tick, 500 ms\n"
     "(the L key turns it on and off)"},
    {"--fullscreen", "", "start in full screen (F11 turns it on and off)"},
    {"--reset-window", "", "forget the window's saved size, place and full-screen state"},
    {"--save", "PATH",
     "show the game's save file PATH, or a folder's newest save (GTASAsf1.b\n"
     ".. GTASAsf8.b), instead of the running game, followed as the game saves\n"
     "again; without it a save from the usual folders stands in while the\n"
     "running game cannot be read"},
    {"--sound", "",
     "start with the proximity sound on: ticks that quicken as the nearest\n"
     "collectible gets near, a tone on it, a chime when one is collected\n"
     "(the B key turns it on and off)"},
    {"--cue-range", "N",
     "the distance in world units from which the sound begins, 20 to 1000\n"
     "(150 unless given)"},
    {"--cue-on-axis", "DEG",
     "the angle either way of where the camera looks within which each\n"
     "tick sounds brighter, on course for the target, 5 to 45 (15 unless given)"},
    {"--no-window", "",
     "with --sound: no map window, only the sound (for a Steam Deck in\n"
     "Gaming Mode), waiting for a sound server while there is none;\n"
     "Ctrl+C or closing the game's session ends it"},
    {"--overlay", "",
     "the minimap over the game alone, no map window (the O key of the map\n"
     "window opens and closes it beside the map): small, see-through where a\n"
     "compositing manager runs, turned with the camera, clicks go through"},
    {"--overlay-size", "N", "its edge in pixels at scale 1, 128 to 1024 (256 unless given)"},
    {"--overlay-corner", "PLACE",
     "left (the middle of the left edge, off the game's HUD; the\n"
     "default), top-left, top, top-right, right, bottom-right, bottom or\n"
     "bottom-left"},
    {"--overlay-range", "M", "the world units across it, 100 to 2000 (200 unless given)"},
    {"--overlay-opacity", "P", "the map's opacity in percent, 10 to 100 (70 unless given)"},
    {"--overlay-display", "D",
     "the overlay on X display D (:0 for a Steam Deck's Gaming Mode)\n"
     "while the game is found on $DISPLAY"},
};

// strtod must consume the whole text: "150m" stops at 'm' and fails, while "nan" and "inf" parse
// but are not finite. Leading whitespace is skipped by strtod, so " 150" passes.
bool number(const std::string &text, double &value)
{
    char *end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && *end == '\0' && std::isfinite(value);
}

// Fills %1 and %2 through QString::arg of a double, so whole bounds such as 128 print without
// decimals.
std::string format(const char *pattern, double a, double b)
{
    return QString::fromLatin1(pattern).arg(a).arg(b).toStdString();
}

} // namespace

// A view of the static table, valid for the whole run.
std::span<const CommandLine::Option> VelmapOptions::table()
{
    return options;
}

std::string VelmapOptions::usage()
{
    return "Usage: velmap [options] [Qt options]\n"
           "A live map for GTA: San Andreas: run it beside the game to see the player, the trail\n"
           "and the collectibles still to be found.\n"
           "\n"
           "Options (a value also as --name=value):\n" +
           CommandLine::help(table()) +
           "Qt's own options (for instance -platform xcb) go to Qt; any other is refused.\n"
           "\n"
           "Images are read from ./images/ or, when that folder holds no map.png, from\n"
           "../share/velmap/images/ next to the program, or else from images/ beside it.\n";
}

VelmapOptions VelmapOptions::parse(int argc, const char *const *argv)
{
    VelmapOptions parsed;
    const CommandLine::Parsed line = CommandLine::parse(table(), argc, argv);
    // These are copied before the error check so that main can still answer --help or --version.
    parsed.qtArguments = line.qtArguments;
    parsed.help = line.has("--help");
    parsed.version = line.has("--version");
    if (!line.error.empty()) {
        parsed.error = line.error;
        return parsed;
    }
    parsed.liveView = line.has("--live-view");
    parsed.fullscreen = line.has("--fullscreen");
    parsed.resetWindow = line.has("--reset-window");
    parsed.sound = line.has("--sound");
    parsed.noWindow = line.has("--no-window");
    parsed.overlayAlone = line.has("--overlay");
    // Defaults are set first; a value given on the line, or rejected, changes them only if it is
    // in range.
    parsed.cueRange = hunt::CueRule::defaultRange;
    parsed.cueOnAxis = hunt::CueDirection::defaultOnAxis;
    // Keeps only the first reason; later checks still run but do not overwrite it.
    auto fail = [&parsed](std::string why) {
        if (parsed.error.empty())
            parsed.error = std::move(why);
    };
    if (const std::string *v = line.value("--save"))
        parsed.save = *v;
    double n = 0;
    if (const std::string *v = line.value("--cue-range")) {
        if (!number(*v, n) || !hunt::CueRule::isValidRange(n))
            fail("--cue-range takes a distance from 20 to 1000 world units");
        else
            parsed.cueRange = n;
    }
    if (const std::string *v = line.value("--cue-on-axis")) {
        if (!number(*v, n) || !hunt::CueDirection::isValidOnAxis(n))
            fail("--cue-on-axis takes an angle from 5 to 45 degrees");
        else
            parsed.cueOnAxis = n;
    }
    using desktop::Overlay;
    using desktop::OverlayPlacement;
    using desktop::OverlayProjection;
    if (const std::string *v = line.value("--overlay-size")) {
        // The floor test rejects "256.5" before the cast, which would otherwise truncate it to a
        // size that passes.
        if (!number(*v, n) || n != std::floor(n) ||
            !OverlayProjection::isValidSize(static_cast<int>(n)))
            fail(format("--overlay-size takes a whole number of pixels from %1 to %2",
                        OverlayProjection::minSize, OverlayProjection::maxSize));
        else
            parsed.overlay.size = static_cast<int>(n);
    }
    if (const std::string *v = line.value("--overlay-corner")) {
        // Any name outside the list gives an empty optional and the error below.
        const auto corner = OverlayPlacement::named(QString::fromStdString(*v));
        if (!corner)
            fail("--overlay-corner takes left, top-left, top, top-right, right, bottom-right, "
                 "bottom or bottom-left");
        else
            parsed.overlay.corner = *corner;
    }
    if (const std::string *v = line.value("--overlay-range")) {
        if (!number(*v, n) || !OverlayProjection::isValidRange(n))
            fail(format("--overlay-range takes a distance across from %1 to %2 world units",
                        OverlayProjection::minRange, OverlayProjection::maxRange));
        else
            parsed.overlay.range = n;
    }
    if (const std::string *v = line.value("--overlay-opacity")) {
        // Given in percent and stored as a fraction: 70 becomes 0.7.
        if (!number(*v, n) || n < Overlay::minOpacity || n > Overlay::maxOpacity)
            fail(format("--overlay-opacity takes a percentage from %1 to %2", Overlay::minOpacity,
                        Overlay::maxOpacity));
        else
            parsed.overlay.opacity = n / 100.0;
    }
    if (const std::string *v = line.value("--overlay-display")) {
        if (v->empty())
            fail("--overlay-display needs an X display, as :0");
        // Stored even when empty or on Windows; the error set with it stops the run, and the block
        // below is skipped.
        parsed.overlay.display = QByteArray::fromStdString(*v);
#ifdef _WIN32
        fail("--overlay-display names an X display: Windows has none");
#endif
    }
    // The two checks that follow concern combinations, so they run after every value has been
    // read.
    if (parsed.overlayAlone && parsed.sound)
        fail("--overlay shows the overlay alone: for the sound beside it, run velmap --sound "
             "--no-window too");
    if (parsed.noWindow && !parsed.sound)
        fail("--no-window needs --sound: without a window only the sound is left");
    // Runs only on a line without error, so the dereference below always finds --overlay-display,
    // which is the only place the display is set from.
    if (!parsed.overlay.display.isEmpty() && parsed.error.empty()) {
        // Qt's own options, read where the platform is made; the link reads $DISPLAY itself.
        auto &qt = parsed.qtArguments;
        // Inserted right after the program name, ahead of any Qt options the user gave.
        qt.insert(qt.begin() + 1,
                  {"-platform", "xcb", "-display", *line.value("--overlay-display")});
    }
    return parsed;
}
