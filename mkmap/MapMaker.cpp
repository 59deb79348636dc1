/*
 * Runs the tile pass. For each tile index in order it finds the tile's dictionary in the archive,
 * parses it, picks a texture, and decodes it into the stitcher. Square DXT1 tiles also hand over
 * their raw blocks. It then stitches the map at the requested edge and builds level 0 of the block
 * file from the map and those blocks. A MapError raised for a tile is rethrown prefixed with the
 * tile's file name, unless it already starts with the entry's name.
 */
#include "mkmap/MapMaker.h"

#include "mkmap/MapError.h"
#include "mkmap/MapStitcher.h"
#include "mkmap/RasterDecoder.h"
#include "mkmap/TextureDictionary.h"

#include <algorithm>
#include <cctype>

namespace mkmap {

namespace {

bool sameName(const std::string &a, const std::string &b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// A tile's dictionary normally holds one texture named after the tile; take that one if there
// are several, else the first.
const Texture &pickTexture(const std::vector<Texture> &textures, const std::string &stem)
{
    if (textures.empty())
        throw MapError("the dictionary holds no texture");
    for (const Texture &texture : textures)
        if (sameName(texture.name, stem))
            return texture;
    return textures.front();
}

} // namespace

MapMaker::Result MapMaker::make(const ImgArchive &archive, int edge, const Progress &progress)
{
    MapStitcher stitcher;
    Result result;
    for (int i = 0; i < MapStitcher::tileCount; ++i) {
        const QString name = MapStitcher::tileName(i);
        const std::string fileName = name.toStdString();
        if (progress)
            progress(i, name);
        const ImgEntry *entry = archive.find(fileName);
        if (!entry)
            throw MapError(fileName + " is missing from the archive");
        try {
            const std::vector<std::uint8_t> bytes = archive.read(*entry);
            const std::vector<Texture> textures = TextureDictionary::parse(bytes);
            // Drops the four-character ".txd", so "radar07.txd" looks for a texture named
            // "radar07".
            const Texture &texture = pickTexture(textures, fileName.substr(0, fileName.size() - 4));
            stitcher.place(i, RasterDecoder::decode(texture));
            // Only square DXT1 tiles keep their blocks; a non-square DXT1 tile is neither handed
            // over nor counted in tilesNotDxt1.
            if (RasterDecoder::formatName(texture) == "DXT1") {
                if (texture.width == texture.height)
                    stitcher.placeBlocks(i, texture.pixels, texture.width);
            } else {
                ++result.tilesNotDxt1;
            }
            // Size and format are reported from tile 0 alone.
            if (i == 0) {
                result.tileSize = QSize(texture.width, texture.height);
                result.tileFormat = QString::fromStdString(RasterDecoder::formatName(texture));
            }
        } catch (const MapError &error) {
            const std::string text = error.what();
            // Archive errors already name the entry.
            if (text.rfind(entry->name, 0) == 0)
                throw;
            throw MapError(fileName + ": " + text);
        }
    }
    result.map = stitcher.stitch(edge);
    result.blocks = stitcher.stitchBlocks(result.map, &result.tilesCompressed);
    return result;
}

} // namespace mkmap
