#pragma once

#include <QImage>
#include <QString>
#include <functional>

class QIODevice;

namespace mkmap {

// Writes the map as PNG (or its block file) beside its final path and renames it into place, so an
// interrupted or failed run leaves any earlier map as it was.
class MapWriter
{
public:
    // Throws MapError if the output exists and force is off, or is a folder.
    static void check(const QString &path, bool force);
    // check(), then write and rename; throws MapError on failure.
    static void write(const QImage &image, const QString &path, bool force);
    // The same for a file's bytes, as they are.
    static void write(const QByteArray &bytes, const QString &path, bool force);

private:
    static void writeWith(const QString &path, bool force,
                          const std::function<bool(QIODevice &)> &save);
};

} // namespace mkmap
