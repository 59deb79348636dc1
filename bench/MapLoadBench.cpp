// What a map costs to load: decoding with its mipmap levels (off the GUI thread in the program)
// and the upload of the levels, coarsest first, until the full detail is drawn (on the GUI
// thread), for the shipped size and the large maps players bring; then the same maps from their
// block files (BC1 with every level, made by velmap-mkmap), read and uploaded as they are. The
// maps are generated at the start; a real GL context on $DISPLAY.

#include "desktop/MapImages.h"
#include "desktop/map/Velmap.h"
#include "gamelink/MemoryImage.h"
#include "tests/desktop/LargePng.h"
#include "tests/desktop/TestImages.h"

#include <GL/gl.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

namespace {

// One folder per map edge, written on first use: the images and the map's block file.
const QString &folderFor(int edge)
{
    static QTemporaryDir root;
    static std::map<int, QString> folders;
    auto found = folders.find(edge);
    if (found == folders.end()) {
        const QString folder = root.path() + QString("/%1/").arg(edge);
        QDir().mkpath(folder);
        QProcess mkmap;
        if (testimages::writeAll(folder) && largepng::write(folder + "map.png", edge)) {
            mkmap.start(VELMAP_MKMAP, {"--force", "--blocks", folder + "map.png"});
            mkmap.waitForFinished(600000);
        }
        if (mkmap.exitStatus() != QProcess::NormalExit || mkmap.exitCode() != 0)
            return folders[edge]; // empty: the benchmark reports the error
        found = folders.emplace(edge, folder).first;
    }
    return found->second;
}

std::unique_ptr<desktop::Velmap> &windowSlot()
{
    static std::unique_ptr<desktop::Velmap> map;
    return map;
}

desktop::Velmap &window()
{
    std::unique_ptr<desktop::Velmap> &map = windowSlot();
    if (!map) {
        auto memory = std::make_unique<gamelink::MemoryImage>();
        memory->setAttachResult(gamelink::AttachResult::NotRunning);
        auto widget =
            std::make_unique<desktop::Velmap>(512, desktop::MapImages{}, std::move(memory));
        widget->show();
        if (!QTest::qWaitForWindowExposed(widget.get()))
            qWarning("map window not exposed");
        map = std::move(widget);
    }
    return *map;
}

void mapLoad(benchmark::State &state)
{
    const int edge = static_cast<int>(state.range(0));
    const bool blocks = state.range(1) != 0;
    const QString &folder = folderFor(edge);
    desktop::Velmap &map = window();
    if (folder.isEmpty() || !map.isValid()) {
        state.SkipWithError("no map or no GL context");
        return;
    }
    if (blocks && !map.takesBlocks()) {
        state.SkipWithError("the GL takes no S3TC");
        return;
    }
    double decodeMs = 0;
    double uploadMs = 0;
    double textureBytes = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        desktop::MapImages images;
        QString failed;
        if (!images.load(folder, &failed, map.maxTextureSize(), blocks) ||
            images.blockLevels.empty() == blocks) {
            state.SkipWithError("decode failed");
            return;
        }
        // As the texture holds them: the blocks, or four bytes a texel, each with its levels.
        textureBytes =
            blocks ? static_cast<double>(images.blockFile.size()) : 4.0 * edge * edge * 4 / 3;
        decodeMs += static_cast<double>(timer.nsecsElapsed()) / 1e6;
        timer.restart();
        map.setImages(std::move(images));
        // The finer levels go up a frame each.
        if (!QTest::qWaitFor([&map] { return map.isMapSharp(); }, 60000)) {
            state.SkipWithError("map not sharp");
            return;
        }
        map.makeCurrent();
        glFinish();
        map.grabFramebuffer();
        uploadMs += static_cast<double>(timer.nsecsElapsed()) / 1e6;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["decode_ms"] = decodeMs / n;
    state.counters["upload_ms"] = uploadMs / n;
    state.counters["texture_MB"] = textureBytes / (1 << 20);
}

// The second argument: 1 for the block file.
BENCHMARK(mapLoad)
    ->ArgsProduct({{1024, 4096, 8192}, {0, 1}})
    ->ArgNames({"edge", "blocks"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Before the application object goes.
    windowSlot().reset();
    return 0;
}
