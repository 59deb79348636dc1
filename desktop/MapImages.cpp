#include "desktop/MapImages.h"

#include "gamelink/TextTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <algorithm>

namespace desktop {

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
    while (edge <= side / 2)
        edge *= 2;
    return edge;
}

int MapImages::mapEdge(int width, int height, int maxTextureSize)
{
    const int cap = textureEdge(std::min(maxTextureSize, maxMapEdge), 1);
    return std::min(textureEdge(width, height), cap);
}

QImage MapImages::toTexture(const QImage &image)
{
    const int e = textureEdge(image.width(), image.height());
    return image.scaled(QSize(e, e), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGBA8888)
        .mirrored(false, true);
}

QImage MapImages::halve(const QImage &texture)
{
    const int edge = texture.width() / 2;
    QImage half(edge, edge, QImage::Format_RGBA8888);
    for (int y = 0; y < edge; ++y) {
        const uchar *top = texture.constScanLine(2 * y);
        const uchar *bottom = texture.constScanLine(2 * y + 1);
        uchar *out = half.scanLine(y);
        for (int x = 0; x < edge; ++x) {
            const uchar *a = top + 8 * x;
            const uchar *b = bottom + 8 * x;
            for (int c = 0; c < 4; ++c)
                out[4 * x + c] = uchar((a[c] + a[c + 4] + b[c] + b[c + 4] + 2) >> 2);
        }
    }
    return half;
}

std::vector<QImage> MapImages::halvings(const QImage &texture)
{
    std::vector<QImage> levels;
    const QImage *previous = &texture;
    while (previous->width() > 1) {
        levels.push_back(halve(*previous));
        previous = &levels.back();
    }
    return levels;
}

QImage MapImages::readMap(const QString &path, int maxTextureSize)
{
    QImageReader reader(path);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return {};
    const int e = mapEdge(size.width(), size.height(), maxTextureSize);
    reader.setScaledSize(QSize(e, e));
    // Qt refuses images over its limit (128 MB); the map may need up to maxMapEdge squared at four
    // bytes a pixel. Raised for this read alone and by just that much, so that no other image
    // can claim more than it.
    const qint64 bytes = qint64(e) * e * 4;
    const int megabytes = int((bytes + (1 << 20) - 1) >> 20);
    const int limit = QImageReader::allocationLimit();
    const bool raise = limit > 0 && megabytes > limit;
    if (raise)
        QImageReader::setAllocationLimit(megabytes);
    QImage image;
    // A truncated or corrupt file can still leave a partly filled image: only read's result tells.
    const bool ok = reader.read(&image);
    if (raise)
        QImageReader::setAllocationLimit(limit);
    if (!ok || image.isNull())
        return {};
    if (image.size() != QSize(e, e)) // a reader that can't scale while decoding
        image =
            std::move(image).scaled(QSize(e, e), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // In place: a second copy of a large map is what the memory goal can't afford.
    image.convertTo(QImage::Format_RGBA8888);
    image.mirror(false, true);
    return image;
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
    // Last, images/ beside the program: a player folder unzipped anywhere and started from a
    // prompt in another folder, or from a shortcut that starts elsewhere.
    return {text(gamelink::TextTable::imageFolder),
            QDir::cleanPath(applicationDir + QStringLiteral("/../share/velmap/images")) +
                QLatin1Char('/'),
            QDir::cleanPath(applicationDir + QStringLiteral("/images")) + QLatin1Char('/')};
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
    return folders.value(0);
}

QString MapImages::blockFileName()
{
    return text(gamelink::TextTable::mapImageName) + QStringLiteral(".dds");
}

bool MapImages::readBlocks(const QString &folder, int maxTextureSize, QString *why)
{
    const QFileInfo blocks(folder + blockFileName());
    const QFileInfo image(folder + fileNames().constFirst());
    // A map replaced by hand, or by an older tool, leaves the old block file behind it.
    if (!blocks.isFile() || (image.exists() && blocks.lastModified() < image.lastModified()))
        return false;
    const auto refuse = [&](const QString &reason) {
        if (why)
            *why = blocks.filePath() + QStringLiteral(": ") + reason;
        return false;
    };
    QFile file(blocks.filePath());
    if (!file.open(QIODevice::ReadOnly))
        return refuse(file.errorString());
    const QByteArray header = file.read(qint64(mapblocks::BlockFile::headerBytes));
    std::string error;
    std::vector<mapblocks::BlockLevel> levels = mapblocks::BlockFile::parse(
        std::span(reinterpret_cast<const std::uint8_t *>(header.constData()),
                  std::size_t(header.size())),
        std::uint64_t(file.size()), &error);
    if (levels.empty())
        return refuse(QString::fromStdString(error));
    // The levels the texture can hold: a map larger than the limit starts at a coarser one,
    // and only those are read.
    const int cap = std::min(maxTextureSize, maxMapEdge);
    const auto fits = std::find_if(levels.begin(), levels.end(), [cap](const auto &level) {
        return level.width <= cap && level.height <= cap;
    });
    levels.erase(levels.begin(), fits);
    const std::size_t start = levels.front().offset;
    const std::size_t end = levels.back().offset + levels.back().size;
    if (!file.seek(qint64(start)))
        return refuse(file.errorString());
    QByteArray bytes = file.read(qint64(end - start));
    if (bytes.size() != qint64(end - start))
        return refuse(QStringLiteral("cut short while reading"));
    for (mapblocks::BlockLevel &level : levels)
        level.offset -= start;
    blockFile = std::move(bytes);
    blockLevels = std::move(levels);
    return true;
}

bool MapImages::load(const QString &folder, QString *failedPath, int maxTextureSize, bool blocks)
{
    const QStringList names = fileNames();
    if (blocks) {
        QString why;
        if (!readBlocks(folder, maxTextureSize, &why) && !why.isEmpty())
            qWarning("velmap: %s; showing %s", qPrintable(why), qPrintable(folder + names[0]));
    }
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString path = folder + names[i];
        QImage texture;
        if (i == 0) {
            if (!blockLevels.empty())
                continue;
            texture = readMap(path, maxTextureSize);
        } else {
            const QImage image(path);
            if (!image.isNull())
                texture = toTexture(image);
        }
        if (texture.isNull()) {
            if (failedPath)
                *failedPath = path;
            return false;
        }
        (i == 0 ? map : icons[static_cast<std::size_t>(i - 1)]) = std::move(texture);
    }
    if (blockLevels.empty())
        mapLevels = halvings(map);
    return true;
}

} // namespace desktop
