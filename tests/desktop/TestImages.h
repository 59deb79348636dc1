#pragma once

#include <QColor>
#include <QDir>
#include <QImage>
#include <QString>
#include <QStringList>
#include <array>

// Images the tests draw for themselves: a map of four coloured quadrants and one solid colour per
// icon, so that every pixel read back tells what was drawn there.
namespace testimages {

inline const QColor topLeft{200, 0, 0};
inline const QColor topRight{0, 200, 0};
inline const QColor bottomLeft{0, 0, 200};
inline const QColor bottomRight{200, 200, 0};
// What the map widget shows where there is no map: beside the square, and before the decode.
inline const QColor gridColor{0x4c, 0x55, 0x60};
inline const std::array<QColor, 6> iconColors{
    QColor{255, 0, 255}, QColor{0, 255, 255}, QColor{255, 128, 0},
    QColor{128, 0, 255}, QColor{0, 128, 128}, QColor{128, 255, 128},
};

inline const QStringList names{"map.png",       "CJ.png",     "tag.png", "snapshot.png",
                               "horseshoe.png", "oyster.png", "jump.png"};

inline QImage quadrantMap(int width = 256, int height = 256)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool left = x < width / 2;
            const bool top = y < height / 2;
            image.setPixelColor(
                x, y, top ? (left ? topLeft : topRight) : (left ? bottomLeft : bottomRight));
        }
    }
    return image;
}

// Writes map.png and the six icons into folder, which must exist.
inline bool writeAll(const QString &folder)
{
    if (!quadrantMap().save(QDir(folder).filePath("map.png")))
        return false;
    for (int kind = 0; kind < 6; ++kind) {
        QImage icon(32, 32, QImage::Format_RGB32);
        icon.fill(iconColors[static_cast<std::size_t>(kind)]);
        if (!icon.save(QDir(folder).filePath(names[kind + 1])))
            return false;
    }
    return true;
}

inline bool near(QColor a, QColor b, int tolerance = 8)
{
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace testimages
