#include "app/WindowSettings.h"
#include "gamelink/KindSet.h"
#include "hunt/CueDirection.h"
#include "hunt/CueRule.h"
#include "mapview/ImageLoader.h"
#include "mapview/MapImages.h"
#include "mapview/OverlayOptions.h"
#include "mapview/OverlayToggle.h"
#include "mapview/ProximityCue.h"
#include "mapview/StatusText.h"
#include "mapview/Velmap.h"
#include "session/GameOrSaveSource.h"
#include "session/GameSession.h"
#include "session/SaveSource.h"

#include <QApplication>
#include <QMessageBox>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace {

// velmap.exe is a window program: Windows gives it no console, so what it prints would be lost
// when it is started from one. Output sent to a file or a pipe already has its handle and stays
// there.
void useStartingConsole()
{
#ifdef _WIN32
    if (GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) != FILE_TYPE_UNKNOWN)
        return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    if (!std::freopen("CONOUT$", "w", stdout))
        return;
    // The shell has already written its prompt: begin on a line of our own.
    std::fputc('\n', stdout);
#endif
}

constexpr const char *usage =
    "Usage: velmap [Qt options]\n"
    "A live map for GTA: San Andreas: run it beside the game to see the player, the trail\n"
    "and the collectibles still to be found.\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this help and exit\n"
    "  --version      show the version and exit\n"
    "  --live-view    start with live view on: the map redraws at every trail tick, 500 ms\n"
    "                 (the L key turns it on and off)\n"
    "  --fullscreen   start in full screen (F11 turns it on and off)\n"
    "  --reset-window forget the window's saved size, place and full-screen state\n"
    "  --save PATH    show the game's save file PATH, or a folder's newest save (GTASAsf1.b\n"
    "                 .. GTASAsf8.b), instead of the running game, followed as the game saves\n"
    "                 again; without it a save from the usual folders stands in while the\n"
    "                 running game cannot be read\n"
    "  --sound        start with the proximity sound on: ticks that quicken as the nearest\n"
    "                 collectible gets near, a tone on it, a chime when one is collected\n"
    "                 (the B key turns it on and off)\n"
    "  --cue-range N  the distance in world units from which the sound begins, 20 to 1000\n"
    "                 (150 unless given)\n"
    "  --cue-on-axis DEG  the angle either way of where the camera looks within which each\n"
    "                 tick sounds brighter, on course for the target, 5 to 45 (15 unless given)\n"
    "  --no-window    with --sound: no map window, only the sound (for a Steam Deck in\n"
    "                 Gaming Mode), waiting for a sound server while there is none;\n"
    "                 Ctrl+C or closing the game's session ends it\n"
    "  --overlay      the minimap over the game alone, no map window (the O key of the map\n"
    "                 window opens and closes it beside the map): small, see-through where a\n"
    "                 compositing manager runs, turned with the camera, clicks go through\n"
    "  --overlay-size N  its edge in pixels at scale 1, 128 to 1024 (256 unless given)\n"
    "  --overlay-corner top-right|top-left|bottom-right|bottom-left  (top-right unless given)\n"
    "  --overlay-range M  the world units across it, 100 to 2000 (300 unless given)\n"
    "  --overlay-opacity P  the map's opacity in percent, 10 to 100 (70 unless given)\n"
    "  --overlay-display D  the overlay on X display D (:0 for a Steam Deck's Gaming Mode)\n"
    "                 while the game is found on $DISPLAY\n"
    "Other arguments go to Qt (for instance -platform xcb) and are otherwise ignored.\n"
    "\n"
    "Images are read from ./images/ or, when that folder holds no map.png, from\n"
    "../share/velmap/images/ next to the program, or else from images/ beside it.\n";

// Answers --help and --version before anything needs a display.
bool answerInformationOption(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--")
            break;
        if (argument == "--help" || argument == "-h") {
            useStartingConsole();
            std::fputs(usage, stdout);
            return true;
        }
        if (argument == "--version") {
            useStartingConsole();
            std::printf("velmap %s\n", VELMAP_VERSION);
            return true;
        }
    }
    return false;
}

// Shows a failure that ends the start: on stderr too, for a user who started velmap from a
// terminal and for scripts. Closing the box is the orderly end of this run, not a failure.
int endStart(const QString &message)
{
    std::fprintf(stderr, "velmap: %s\n", qPrintable(message));
    QMessageBox::critical(nullptr, QStringLiteral("ERROR..."), message, QMessageBox::Ok,
                          QMessageBox::NoButton);
    return 0;
}

// Qt says why it could not make a GL context only in warnings, while the window is made and
// first shown.
QStringList glWarnings;
QtMessageHandler passWarningOn = nullptr;

void gatherWarning(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg && !glWarnings.contains(message))
        glWarnings << message;
    passWarningOn(type, context, message);
}

bool hasOption(int argc, char **argv, std::string_view option)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--")
            break;
        if (argument == option)
            return true;
    }
    return false;
}

// The value after option, or none without the option; false when the value is missing.
bool valueOption(int argc, char **argv, std::string_view option, std::optional<std::string> &value)
{
    value.reset();
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--")
            break;
        if (argument != option)
            continue;
        if (i + 1 >= argc)
            return false;
        value = argv[i + 1];
        return true;
    }
    return true;
}

// The number after option, or fallback without the option; false when it is missing, no number,
// or one the rule does not take.
bool numberOption(int argc, char **argv, std::string_view option, double fallback,
                  bool (*valid)(double), double &value)
{
    value = fallback;
    std::optional<std::string> text;
    if (!valueOption(argc, argv, option, text))
        return false;
    if (!text)
        return true;
    char *end = nullptr;
    value = std::strtod(text->c_str(), &end);
    return end != text->c_str() && *end == '\0' && valid(value);
}

// What every view of this run looks at: the save asked for, or the running game with a save
// from the usual folders standing in while it cannot be read.
std::unique_ptr<session::SnapshotSource> sourceFor(const std::optional<std::string> &save)
{
    if (save)
        return std::make_unique<session::SaveSource>(std::filesystem::u8path(*save));
    return std::make_unique<session::GameOrSaveSource>(gamelink::ProcessMemory::createPlatform());
}

// How often the sound alone tries the audio output again while there is none: the sound server
// of a Steam Deck may start after the game's launch line, or restart.
constexpr int soundRetryMs = 5000;

// The sound alone, for a player who cannot see a window: every kind is hunted. It waits for a
// sound server rather than ending, and says so once each time the sound goes.
int runSoundOnly(int argc, char **argv, double range, double onAxis,
                 const std::optional<std::string> &save)
{
    QCoreApplication app(argc, argv);
    session::GameSession game(sourceFor(save));
    mapview::ProximityCue cue(game, [] { return gamelink::KindSet::all(); });
    cue.setRange(range);
    cue.setOnAxis(onAxis);
    QTimer retry;
    retry.setInterval(soundRetryMs);
    const auto lost = [&retry](const QString &reason) {
        std::fprintf(stderr, "velmap: %s; trying again every %d s\n",
                     qPrintable(mapview::StatusText::noAudioOutput(reason)), soundRetryMs / 1000);
        std::fflush(stderr);
        retry.start();
    };
    const auto on = [] {
        std::printf("velmap: proximity sound on, no window.\n");
        std::fflush(stdout);
    };
    QObject::connect(&retry, &QTimer::timeout, &app, [&cue, &retry, &on] {
        if (!cue.setOn(true).isEmpty())
            return;
        retry.stop();
        on();
    });
    QObject::connect(&cue, &mapview::ProximityCue::failed, &app, lost);
    if (const QString reason = cue.setOn(true); !reason.isEmpty())
        lost(reason);
    else
        on();
    return app.exec();
}

} // namespace

int main(int argc, char **argv)
{
    if (answerInformationOption(argc, argv))
        return 0;
    double range = 0;
    if (!numberOption(argc, argv, "--cue-range", hunt::CueRule::defaultRange,
                      &hunt::CueRule::isValidRange, range)) {
        std::fputs("velmap: --cue-range takes a distance from 20 to 1000 world units\n", stderr);
        return 2;
    }
    double onAxis = 0;
    if (!numberOption(argc, argv, "--cue-on-axis", hunt::CueDirection::defaultOnAxis,
                      &hunt::CueDirection::isValidOnAxis, onAxis)) {
        std::fputs("velmap: --cue-on-axis takes an angle from 5 to 45 degrees\n", stderr);
        return 2;
    }
    std::optional<std::string> save;
    if (!valueOption(argc, argv, "--save", save)) {
        std::fputs("velmap: --save needs a save file or the folder that holds the saves\n", stderr);
        return 2;
    }
    const bool sound = hasOption(argc, argv, "--sound");
    if (hasOption(argc, argv, "--no-window")) {
        if (!sound) {
            std::fputs(
                "velmap: --no-window needs --sound: without a window only the sound is left\n",
                stderr);
            return 2;
        }
        return runSoundOnly(argc, argv, range, onAxis, save);
    }
    const mapview::OverlayOptions overlay = mapview::OverlayOptions::parse(argc, argv);
    if (!overlay.error.isEmpty()) {
        std::fprintf(stderr, "velmap: %s\n", qPrintable(overlay.error));
        return 2;
    }

    std::vector<std::string> qtArguments = overlay.qtArguments(argc, argv);
    std::vector<char *> qtArgv;
    for (std::string &argument : qtArguments)
        qtArgv.push_back(argument.data());
    qtArgv.push_back(nullptr);
    int qtArgc = static_cast<int>(qtArguments.size());
    QApplication app(qtArgc, qtArgv.data());

    const QString folder = mapview::MapImages::chooseFolder(
        mapview::MapImages::searchFolders(QCoreApplication::applicationDirPath()));
    // The one game every view of this run looks at.
    session::GameSession game(sourceFor(save));
    if (overlay.alone) {
        mapview::OverlayToggle alone(overlay.options, folder, game);
        alone.toggle();
        return app.exec();
    }

    passWarningOn = qInstallMessageHandler(gatherWarning);
    // Lives until the process ends. It shows the grid colour until the images are decoded.
    auto *map = new mapview::Velmap(512, mapview::MapImages{}, game);
    map->setLiveView(hasOption(argc, argv, "--live-view"));
    QCoreApplication::setOrganizationName(QStringLiteral("velmap"));
    QCoreApplication::setApplicationName(QStringLiteral("velmap"));
    if (hasOption(argc, argv, "--reset-window"))
        WindowSettings::forget();
    new WindowSettings(map);
    map->cue().setRange(range);
    map->cue().setOnAxis(onAxis);
    mapview::OverlayToggle overlayToggle(overlay.options, folder, game, map);
    // A context that can't be made at all is found before the window shows: a window without
    // one stays dark, and Qt's backing store fails at its first expose.
    bool glWorks = false;
    int maxTextureSize = 0;
    {
        QOpenGLContext probe;
        probe.setFormat(map->format());
        glWorks = probe.create();
        // The probe knows the texture limit that the decoder needs, so that a large map decodes
        // while the window is still being made rather than after.
        QOffscreenSurface surface;
        surface.setFormat(probe.format());
        surface.create();
        if (glWorks && surface.isValid() && probe.makeCurrent(&surface)) {
            probe.functions()->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
            probe.doneCurrent();
        }
    }

    // A large map takes seconds to decode; the window comes up meanwhile and the GUI thread stays
    // free.
    mapview::ImageLoader loader;
    QObject::connect(&loader, &mapview::ImageLoader::finished, map, [&loader, map] {
        if (loader.succeeded()) {
            map->setImages(loader.takeImages());
            return;
        }
        map->hide();
        QCoreApplication::exit(endStart(QStringLiteral("couldn't load ") + loader.failedPath()));
    });
    QObject::connect(map, &mapview::Velmap::mapNeeded, &loader,
                     [&loader, map, folder] { loader.start(folder, map->maxTextureSize()); });
    if (glWorks && maxTextureSize > 0)
        loader.start(folder, maxTextureSize);
    if (glWorks && hasOption(argc, argv, "--fullscreen"))
        map->showFullScreen();
    else if (glWorks)
        map->show();
    qInstallMessageHandler(passWarningOn);
    // The first showing makes the widget's own context.
    if (!glWorks || !map->isValid()) {
        map->hide();
        const QString reason = glWarnings.isEmpty() ? QStringLiteral("no OpenGL context")
                                                    : glWarnings.join(QStringLiteral("; "));
        return endStart(QStringLiteral("couldn't start OpenGL: ") + reason);
    }

    // Without the probe's answer, the widget's own context gives the limit.
    if (maxTextureSize <= 0)
        loader.start(folder, map->maxTextureSize());
    if (sound)
        map->setSound(true);
    return app.exec();
}
