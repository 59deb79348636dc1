#pragma once

#include "gamelink/ItemKind.h"
#include "gamelink/MapEdge.h"
#include "mapblocks/BlockFile.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

namespace desktop {

// The map and the six icons, decoded and laid out for upload as textures: power-of-two squares,
// RGBA bytes, rows from the bottom up. Decoding needs no GL context and may run on any thread,
// so that a bad file is reported from the program entry and not from inside a GL callback.
class MapImages
{
public:
    QImage map;
    // The map's mipmap levels below it, each half the one before, down to 1 x 1: made where the
    // map is decoded, so that the GL driver need not build them on the GUI thread.
    std::vector<QImage> mapLevels;
    std::array<QImage, gamelink::itemKindCount> icons;
    // Instead of map and its levels, when loaded with blocks: the levels of the map's block file
    // (see mapblocks::BlockFile) that fit the texture limit, finest first, rows from the top down,
    // and where each lies in blockFile, which holds them alone. The GPU takes them undecoded.
    QByteArray blockFile;
    std::vector<mapblocks::BlockLevel> blockLevels;

    // The map's texture edge never exceeds this.
    static constexpr int maxMapEdge = gamelink::maxMapEdge;

    // The largest power of two not greater than the larger side.
    static int textureEdge(int width, int height);
    // The map's: also not above the GL limit nor maxMapEdge.
    static int mapEdge(int width, int height, int maxTextureSize);
    static QImage toTexture(const QImage &image);
    // Half the edge, each texel the mean of four; from an RGBA texture of even edge.
    static QImage halve(const QImage &texture);
    // Every level below the texture, halving the one before.
    static std::vector<QImage> halvings(const QImage &texture);
    // Reads the map scaled to its texture edge while decoding, so that a map of any size costs
    // the texture's pixels only; null when the file can't be read or decoded.
    static QImage readMap(const QString &path, int maxTextureSize);

    // File names in load order: the map, then the icons by kind.
    static QStringList fileNames();
    // Folders to look in: the one below the current directory, the installed one, the one beside
    // the program.
    static QStringList searchFolders(const QString &applicationDir);
    // The first folder that holds the map image; when none does, the first, so that the error
    // names a path below the current directory.
    static QString chooseFolder(const QStringList &folders);

    // The map's block file beside its image: images/map.dds.
    static QString blockFileName();
    // Reads the block file in the folder when it is not older than the map image and holds BC1
    // blocks with every level; false, with the reason in *why when it is there but unusable.
    bool readBlocks(const QString &folder, int maxTextureSize, QString *why = nullptr);

    // Loads every image from the folder (a path ending in a separator). On failure returns false
    // and names the first file that could not be read or decoded. With blocks (the GL takes S3TC)
    // the map comes from its block file where that serves, else from its image.
    bool load(const QString &folder, QString *failedPath, int maxTextureSize = maxMapEdge,
              bool blocks = false);
};

} // namespace desktop
