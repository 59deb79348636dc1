// Draws the program's own images: the neutral map and the item icons into an image folder, and
// optionally the application icon.

#include "gamelink/ItemKind.h"
#include "gamelink/TextTable.h"
#include "tools/mkimages/IconPainter.h"
#include "tools/mkimages/MapPainter.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QString>
#include <cstdio>

namespace {

constexpr int mapEdge = 1024;
// Icons show at about 15 pixels; 32 keeps the linear minification close to a 2 x 2 average.
constexpr int iconEdge = 32;
constexpr int appIconEdge = 256;

// Always writes PNG whatever the path's extension. It reports the outcome on stdout or stderr and
// returns false on failure, so the caller can still go on with the other images.
bool save(const QImage &image, const QString &path)
{
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "velmap-mkimages: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("wrote %s\n", qPrintable(path));
    return true;
}

// Stops at the first font that fails to register; main then exits with 1 before any image is
// drawn.
bool loadFonts()
{
    // The fonts are loaded from their files so the drawing does not depend on font matching.
    for (const char *file : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                             "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                             "/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf"}) {
        if (QFontDatabase::addApplicationFont(QString::fromLatin1(file)) < 0) {
            std::fprintf(stderr, "velmap-mkimages: cannot load the font %s (fonts-dejavu-core)\n",
                         file);
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    // The offscreen platform lets QGuiApplication start without a display; a platform already set
    // in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments();
    // Takes one or two arguments. A first argument starting with a dash is rejected as an option.
    if (args.size() < 2 || args.size() > 3 || args.at(1).startsWith(QLatin1Char('-'))) {
        std::fprintf(stderr, "usage: velmap_mkimages IMAGE_FOLDER [APP_ICON.png]\n");
        return 2;
    }
    if (!loadFonts())
        return 1;
    const QDir folder(args.at(1));
    // mkpath also creates any missing parent folders.
    if (!folder.exists() && !QDir().mkpath(folder.path())) {
        std::fprintf(stderr, "velmap-mkimages: cannot create %s\n", qPrintable(folder.path()));
        return 1;
    }
    const QString extension = QString::fromLatin1(gamelink::TextTable::imageExtension.data(),
                                                  gamelink::TextTable::imageExtension.size());
    // Joins a base name and the text table's image extension inside the folder.
    const auto name = [&](std::string_view base) {
        return folder.filePath(QString::fromLatin1(base.data(), qsizetype(base.size())) +
                               extension);
    };
    bool ok = save(MapPainter::drawMap(mapEdge), name(gamelink::TextTable::mapImageName));
    // Each kind from 0 to itemKindCount - 1 gets one icon, named after its kind.
    for (int k = 0; k < gamelink::itemKindCount; ++k) {
        const auto kind = static_cast<gamelink::ItemKind>(k);
        // save comes before && ok, so one failure does not skip the remaining images; ok only
        // records that some save failed.
        ok = save(IconPainter::drawIcon(kind, iconEdge),
                  name(gamelink::TextTable::kindName(kind))) &&
             ok;
    }
    if (args.size() == 3)
        ok = save(IconPainter::drawAppIcon(appIconEdge), args.at(2)) && ok;
    // Exits with 1 if any image could not be written, even though every other image was still
    // attempted.
    return ok ? 0 : 1;
}
