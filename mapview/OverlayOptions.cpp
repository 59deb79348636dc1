/*
 * Reads the overlay options from the command line, stopping at the first error or at "--", and
 * passes over other arguments so the rest of the program can read them. parse fills an
 * OverlayOptions whose error is empty on success; qtArguments then rebuilds the argument list for
 * Qt, adding the platform and display options when a display was given.
 */
#include "mapview/OverlayOptions.h"

#include <cmath>
#include <cstdlib>
#include <string_view>

namespace mapview {

namespace {

bool number(const char *text, double &value)
{
    char *end = nullptr;
    value = std::strtod(text, &end);
    // The whole text must be a finite number: "12px", an empty string, "inf" and "nan" are all
    // refused.
    return end != text && *end == '\0' && std::isfinite(value);
}

} // namespace

OverlayOptions OverlayOptions::parse(int argc, const char *const *argv)
{
    OverlayOptions parsed;
    bool sound = false;
    // The loop ends as soon as an error is set, so only the first problem is reported.
    for (int i = 1; i < argc && parsed.error.isEmpty(); ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--")
            break;
        if (argument == "--overlay") {
            parsed.alone = true;
            continue;
        }
        // --sound is only noted here for the check after the loop; it does not start with
        // --overlay-, so it is then skipped like any other argument.
        if (argument == "--sound")
            sound = true;
        if (!argument.starts_with("--overlay-"))
            continue;
        const bool known = argument == "--overlay-size" || argument == "--overlay-corner" ||
                           argument == "--overlay-range" || argument == "--overlay-opacity" ||
                           argument == "--overlay-display";
        if (!known) {
            parsed.error = QStringLiteral("unknown option %1").arg(QLatin1String(argument));
            break;
        }
        if (i + 1 >= argc) {
            parsed.error = QStringLiteral("%1 needs a value").arg(QLatin1String(argument));
            break;
        }
        // The next argument is taken as the value whatever it is, so "--overlay-size --overlay"
        // reads "--overlay" as the size.
        const char *value = argv[++i];
        double n = 0;
        if (argument == "--overlay-size") {
            // Fractions such as 200.5 are refused before the cast to int, which would otherwise
            // truncate them.
            if (!number(value, n) || n != std::floor(n) ||
                !OverlayProjection::isValidSize(static_cast<int>(n)))
                parsed.error = QStringLiteral("--overlay-size takes a whole number of pixels "
                                              "from %1 to %2")
                                   .arg(OverlayProjection::minSize)
                                   .arg(OverlayProjection::maxSize);
            else
                parsed.options.size = static_cast<int>(n);
        } else if (argument == "--overlay-corner") {
            const auto corner = OverlayPlacement::named(QString::fromLocal8Bit(value));
            if (!corner)
                parsed.error = QStringLiteral("--overlay-corner takes left, top-left, top, "
                                              "top-right, right, bottom-right, bottom or "
                                              "bottom-left");
            else
                parsed.options.corner = *corner;
        } else if (argument == "--overlay-range") {
            if (!number(value, n) || !OverlayProjection::isValidRange(n))
                parsed.error = QStringLiteral("--overlay-range takes a distance across from %1 "
                                              "to %2 world units")
                                   .arg(OverlayProjection::minRange)
                                   .arg(OverlayProjection::maxRange);
            else
                parsed.options.range = n;
        } else if (argument == "--overlay-opacity") {
            // Checked as a percentage and stored as a fraction: 75 becomes 0.75.
            if (!number(value, n) || n < Overlay::minOpacity || n > Overlay::maxOpacity)
                parsed.error = QStringLiteral("--overlay-opacity takes a percentage from %1 to %2")
                                   .arg(Overlay::minOpacity)
                                   .arg(Overlay::maxOpacity);
            else
                parsed.options.opacity = n / 100.0;
        } else {
            if (*value == '\0')
                parsed.error = QStringLiteral("--overlay-display needs an X display, as :0");
            parsed.options.display = value;
        }
    }
    // Checked once the whole line has been read, so the order of --overlay and --sound does not
    // matter.
    if (parsed.error.isEmpty() && parsed.alone && sound)
        parsed.error = QStringLiteral("--overlay shows the overlay alone: for the sound beside it, "
                                      "run velmap --sound --no-window too");
#ifdef _WIN32
    if (parsed.error.isEmpty() && !parsed.options.display.isEmpty())
        parsed.error = QStringLiteral("--overlay-display names an X display: Windows has none");
#endif
    return parsed;
}

std::vector<std::string> OverlayOptions::qtArguments(int argc, const char *const *argv) const
{
    std::vector<std::string> arguments(argv, argv + argc);
    if (options.display.isEmpty())
        return arguments;
    // Qt's own options, read where the platform is made; the link reads $DISPLAY itself.
    arguments.insert(arguments.begin() + 1, {"-platform", "xcb", "-display"});
    // After argv[0] come -platform xcb -display DISPLAY, then the original arguments: velmap
    // --overlay-display :1 becomes velmap -platform xcb -display :1 --overlay-display :1.
    arguments.insert(arguments.begin() + 4, options.display.toStdString());
    return arguments;
}

} // namespace mapview
