/*
 * Finds the folder that holds the map and icon images, decodes each file and converts it into a
 * square, power-of-two RGBA texture with its rows bottom-up. fileNames fixes the order,
 * chooseFolder picks where to look, and load fills map and icons in that order.
 */
#include "mapview/MapImages.h"

#include "gamelink/TextTable.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace mapview {

namespace {

QString text(std::string_view s)
{
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

int MapImages::textureEdge(int width, int height)
{
    const int side = std::max(width, height);
    int edge = 1;
    // Doubles while the next power still fits: a side of 3000 goes 1, 2, ... 1024, 2048 and stops
    // there, since 2048 > 1500; a side of 0 or 1 gives 1.
    while (edge <= side / 2)
        edge *= 2;
    return edge;
}

QImage MapImages::toTexture(const QImage &image)
{
    const int e = textureEdge(image.width(), image.height());
    // The aspect ratio is dropped, so a 3000 x 2000 image is stretched to 2048 x 2048; the
    // vertical mirror puts the bottom row first.
    return image.scaled(QSize(e, e), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGBA8888)
        .mirrored(false, true);
}

QStringList MapImages::fileNames()
{
    const QString extension = text(gamelink::TextTable::imageExtension);
    QStringList names{text(gamelink::TextTable::mapImageName) + extension};
    for (int kind = 0; kind < gamelink::itemKindCount; ++kind)
        names << text(gamelink::TextTable::kindName(kind)) + extension;
    return names;
}

QStringList MapImages::searchFolders(const QString &applicationDir)
{
    return {text(gamelink::TextTable::imageFolder),
            QDir::cleanPath(applicationDir + QStringLiteral("/../share/velmap/images")) +
                QLatin1Char('/')};
}

QString MapImages::chooseFolder(const QStringList &folders)
{
    // By what a folder holds: an unrelated images folder in the start folder (the home folder of a
    // desktop start) must not hide the installed images.
    const QString map = fileNames().constFirst();
    for (const QString &folder : folders) {
        if (QFileInfo(folder + map).isFile())
            return folder;
    }
    // An empty list gives an empty QString.
    return folders.value(0);
}

bool MapImages::load(const QString &folder, QString *failedPath)
{
    const QStringList names = fileNames();
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString path = folder + names[i];
        const QImage image(path);
        if (image.isNull()) {
            if (failedPath)
                *failedPath = path;
            return false;
        }
        (i == 0 ? map : icons[static_cast<std::size_t>(i - 1)]) = toTexture(image);
    }
    return true;
}

} // namespace mapview
