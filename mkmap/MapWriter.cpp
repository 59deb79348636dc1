/*
 * Writes an output through a temporary file. writeWith checks the target and creates its folder.
 * It then has a save callback fill a hidden temporary file in that same folder, closes it, and
 * renames it to the target. The PNG and raw-bytes writers differ only in that callback. If writing
 * or renaming fails, the temporary file is removed, so the target is only ever touched by the
 * final rename.
 */
#include "mkmap/MapWriter.h"

#include "mkmap/MapError.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <filesystem>

namespace mkmap {

namespace {

std::string text(const QString &s)
{
    return QDir::toNativeSeparators(s).toStdString();
}

} // namespace

void MapWriter::check(const QString &path, bool force)
{
    const QFileInfo info(path);
    if (info.isDir())
        throw MapError(text(path) + " is a folder; give the path of the map file");
    if (info.exists() && !force)
        throw MapError(text(path) + " already exists; add --force to replace it");
}

void MapWriter::write(const QImage &image, const QString &path, bool force)
{
    writeWith(path, force, [&image](QIODevice &file) { return image.save(&file, "PNG"); });
}

void MapWriter::write(const QByteArray &bytes, const QString &path, bool force)
{
    writeWith(path, force, [&bytes](QIODevice &file) { return file.write(bytes) == bytes.size(); });
}

void MapWriter::writeWith(const QString &path, bool force,
                          const std::function<bool(QIODevice &)> &save)
{
    check(path, force);
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    if (!QDir().mkpath(folder))
        throw MapError("cannot create the folder " + text(folder));

    QString temporaryName;
    {
        // The leading dot and XXXXXX give a hidden, unique name; keeping it in the target's folder
        // keeps the rename on one file system.
        QTemporaryFile temporary(folder + QStringLiteral("/.") + info.fileName() +
                                 QStringLiteral(".XXXXXX"));
        if (!temporary.open())
            throw MapError("cannot write in " + text(folder) + ": " +
                           temporary.errorString().toStdString());
        // flush makes a write error in still-buffered data show up before the rename.
        if (!save(temporary) || !temporary.flush())
            throw MapError("cannot write " + text(temporary.fileName()) + ": " +
                           temporary.errorString().toStdString());
        temporary.close();
        // QTemporaryFile creates owner-only files; these are the usual permissions of a new
        // output.
        temporary.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                 QFile::ReadOther);
        // Otherwise leaving this block would delete the file before it could be renamed.
        temporary.setAutoRemove(false);
        temporaryName = temporary.fileName();
    }
    // Renamed only once QTemporaryFile has let go of it: Windows renames no file still open.
    if (force) {
        std::error_code error;
        // std::filesystem::rename replaces an existing target, which QFile::rename does not;
        // UTF-16 paths carry non-ASCII names across on Windows.
        std::filesystem::rename(std::filesystem::path(temporaryName.toStdU16String()),
                                std::filesystem::path(path.toStdU16String()), error);
        if (error) {
            QFile::remove(temporaryName);
            throw MapError("cannot replace " + text(path) + ": " + error.message());
        }
    } else if (!QFile::rename(temporaryName, path)) {
        QFile::remove(temporaryName);
        // QFile::rename never replaces: the output appeared while we worked.
        throw MapError("cannot write " + text(path) + " (does it exist now?)");
    }
}

} // namespace mkmap
