#include "app/VelmapOptions.h"
#include "app/WindowSettings.h"
#include "desktop/HuntChoices.h"
#include "desktop/ImageLoader.h"
#include "desktop/MapImages.h"
#include "desktop/SessionClock.h"
#include "desktop/StatusText.h"
#include "desktop/cue/ProximityCue.h"
#include "desktop/map/Velmap.h"
#include "desktop/overlay/OverlayToggle.h"
#include "gamelink/KindSet.h"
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

// How often the sound alone tries the audio output again while there is none: the sound server
// of a Steam Deck may start after the game's launch line, or restart.
constexpr int soundRetryMs = 5000;

// What every view of this run looks at: the save asked for, or the running game with a save
// from the usual folders standing in while it cannot be read.
std::unique_ptr<session::SnapshotSource> sourceFor(const std::optional<std::string> &save)
{
    if (save)
        return std::make_unique<session::SaveSource>(std::filesystem::u8path(*save));
    return std::make_unique<session::GameOrSaveSource>(gamelink::ProcessMemory::createPlatform());
}

// The sound alone, for a player who cannot see a window: every kind is hunted. It waits for a
// sound server rather than ending, and says so once each time the sound goes.
int runSoundOnly(int argc, char **argv, double range, double onAxis,
                 const std::optional<std::string> &save)
{
    QCoreApplication app(argc, argv);
    session::GameSession game(sourceFor(save));
    desktop::SessionClock clock(game);
    desktop::ProximityCue cue(clock, [] { return gamelink::KindSet::all(); });
    cue.setRange(range);
    cue.setOnAxis(onAxis);
    QTimer retry;
    retry.setInterval(soundRetryMs);
    const auto lost = [&retry](const QString &reason) {
        std::fprintf(stderr, "velmap: %s; trying again every %d s\n",
                     qPrintable(desktop::StatusText::noAudioOutput(reason)), soundRetryMs / 1000);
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
    QObject::connect(&cue, &desktop::ProximityCue::failed, &app, lost);
    if (const QString reason = cue.setOn(true); !reason.isEmpty())
        lost(reason);
    else
        on();
    return app.exec();
}

} // namespace

int main(int argc, char **argv)
{
    const VelmapOptions options = VelmapOptions::parse(argc, argv);
    // Answered before anything needs a display.
    if (options.help) {
        useStartingConsole();
        std::fputs(VelmapOptions::usage().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        useStartingConsole();
        std::printf("velmap %s\n", VELMAP_VERSION);
        return 0;
    }
    if (!options.error.empty()) {
        std::fprintf(stderr, "velmap: %s\n", options.error.c_str());
        return 2;
    }
    if (options.noWindow)
        return runSoundOnly(argc, argv, options.cueRange, options.cueOnAxis, options.save);

    std::vector<std::string> qtArguments = options.qtArguments;
    std::vector<char *> qtArgv;
    for (std::string &argument : qtArguments)
        qtArgv.push_back(argument.data());
    qtArgv.push_back(nullptr);
    int qtArgc = static_cast<int>(qtArguments.size());
    QApplication app(qtArgc, qtArgv.data());

    const QString folder = desktop::MapImages::chooseFolder(
        desktop::MapImages::searchFolders(QCoreApplication::applicationDirPath()));
    // The one game every view of this run looks at.
    session::GameSession game(sourceFor(options.save));
    // Its one clock, and the hunter's choices that every face shows.
    desktop::SessionClock clock(game);
    desktop::HuntChoices choices;
    if (options.overlayAlone) {
        desktop::OverlayToggle alone(options.overlay, folder, clock);
        alone.toggle();
        return app.exec();
    }

    passWarningOn = qInstallMessageHandler(gatherWarning);
    // Lives until the process ends. It shows the grid colour until the images are decoded.
    auto *map = new desktop::Velmap(512, desktop::MapImages{}, clock, choices);
    map->setLiveView(options.liveView);
    QCoreApplication::setOrganizationName(QStringLiteral("velmap"));
    QCoreApplication::setApplicationName(QStringLiteral("velmap"));
    if (options.resetWindow)
        WindowSettings::forget();
    new WindowSettings(map);
    // The sound follows the hunter's choices; the map's title says when it can't play.
    desktop::ProximityCue cue(clock, [] { return gamelink::KindSet::all(); });
    cue.follow(choices);
    cue.setRange(options.cueRange);
    cue.setOnAxis(options.cueOnAxis);
    QObject::connect(&cue, &desktop::ProximityCue::failed, map, [map](const QString &reason) {
        map->answer(desktop::StatusText::noAudioOutput(reason));
    });
    QObject::connect(&cue, &desktop::ProximityCue::directionUnknown, map,
                     &desktop::Velmap::setStatus);
    desktop::OverlayToggle overlayToggle(options.overlay, folder, clock, &choices);
    QObject::connect(map, &desktop::Velmap::overlayKey, &overlayToggle,
                     &desktop::OverlayToggle::toggle);
    // A context that can't be made at all is found before the window shows: a window without
    // one stays dark, and Qt's backing store fails at its first expose.
    bool glWorks = false;
    int maxTextureSize = 0;
    bool blocks = false;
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
            // Where the GL takes BC1 blocks the map's block file serves: they need no decoding.
            blocks = probe.hasExtension(desktop::Velmap::blocksExtension);
            probe.doneCurrent();
        }
    }

    // A large map takes seconds to decode; the window comes up meanwhile and the GUI thread stays
    // free.
    desktop::ImageLoader loader;
    QObject::connect(&loader, &desktop::ImageLoader::finished, map, [&loader, map] {
        if (loader.succeeded()) {
            map->setImages(loader.takeImages());
            return;
        }
        map->hide();
        QCoreApplication::exit(endStart(QStringLiteral("couldn't load ") + loader.failedPath()));
    });
    QObject::connect(map, &desktop::Velmap::mapNeeded, &loader, [&loader, map, folder] {
        loader.start(folder, map->maxTextureSize(), map->takesBlocks());
    });
    if (glWorks && maxTextureSize > 0)
        loader.start(folder, maxTextureSize, blocks);
    if (glWorks && options.fullscreen)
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
    if (options.sound)
        map->setSound(true);
    return app.exec();
}
