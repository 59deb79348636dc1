#pragma once

#include "gamelink/ItemKind.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <array>

namespace mapview {

// The map and the six icons, decoded and laid out for upload as textures: power-of-two squares,
// RGBA bytes, rows from the bottom up. Decoding happens before the window is shown, so that a
// bad file is reported from the program entry and not from inside a GL callback.
class MapImages
{
public:
    QImage map;
    std::array<QImage, gamelink::itemKindCount> icons;

    // The largest power of two not greater than the larger side.
    static int textureEdge(int width, int height);
    static QImage toTexture(const QImage &image);

    // File names in load order: the map, then the icons by kind.
    static QStringList fileNames();
    // Folders to look in, first the one below the current directory, then the installed one.
    static QStringList searchFolders(const QString &applicationDir);
    // The first folder that holds the map image; when none does, the first, so that the error
    // names a path below the current directory.
    static QString chooseFolder(const QStringList &folders);

    // Loads every image from the folder (a path ending in a separator). On failure returns false
    // and names the first file that could not be read or decoded.
    bool load(const QString &folder, QString *failedPath);
};

} // namespace mapview
