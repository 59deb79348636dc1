// The map view opens the map that velmap-mkmap produced, in a real window on the test display.

#include "tests/mkmap/FixtureWriter.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using fixture::FixtureWriter;

namespace {

// Set at build time from VELMAP_SOURCE_DIR; the test copies the map icons from its images folder.
const QString sourceDir = QStringLiteral(VELMAP_SOURCE_DIR);

// Window ids of the process's windows whose title matches the pattern.
QString findWindows(qint64 pid, const QString &pattern)
{
    // Asks xdotool for this process's windows whose name matches the pattern. The output has one
    // window id per line, so after trimming an empty string means no such window, which is also
    // what comes back when xdotool fails.
    QProcess search;
    search.start(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--pid"),
                  QString::number(pid), QStringLiteral("--name"), pattern});
    search.waitForFinished(10000);
    return QString::fromUtf8(search.readAllStandardOutput()).trimmed();
}

TEST(MkmapViewTest, velmapOpensTheProducedMap)
{
    // Without an X display no window can appear, so the test is skipped rather than failed.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto bytes = FixtureWriter::archive(FixtureWriter::radarTiles());
    {
        QDir().mkpath(dir.filePath(QStringLiteral("Game/models")));
        // The file is opened in its own block so it is closed, and its bytes written out, before
        // mkmap reads it. It is placed under Game/models, inside the Game folder named on the
        // mkmap command line.
        QFile archive(dir.filePath(QStringLiteral("Game/models/gta3.img")));
        ASSERT_TRUE(archive.open(QIODevice::WriteOnly));
        archive.write(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
    }
    QProcess mkmap;
    mkmap.setWorkingDirectory(dir.path());
    mkmap.start(QStringLiteral(VELMAP_MKMAP), {QStringLiteral("Game")});
    // Gives mkmap up to a minute; on a non-zero exit code its standard error is printed with the
    // failure.
    ASSERT_TRUE(mkmap.waitForFinished(60000));
    ASSERT_EQ(mkmap.exitCode(), 0) << mkmap.readAllStandardError().toStdString();
    // QFile::copy creates no folders, so images/ must already exist in the temporary directory
    // once mkmap has run. velmap then starts there with these icons beside the map.
    for (const char *icon : {"CJ", "tag", "snapshot", "horseshoe", "oyster", "jump"}) {
        const QString name = QString::fromLatin1(icon) + QStringLiteral(".png");
        ASSERT_TRUE(QFile::copy(sourceDir + QStringLiteral("/images/") + name,
                                dir.filePath(QStringLiteral("images/") + name)));
    }

    QProcess velmap;
    velmap.setWorkingDirectory(dir.path());
    velmap.start(QStringLiteral(VELMAP_APP), QStringList{});
    ASSERT_TRUE(velmap.waitForStarted(10000));
    // Window titles are matched as regular expressions anchored at both ends. One title means the
    // map window opened, the other that an image failed to load.
    const QString mapShown = QStringLiteral("^GTA:SA NOT running\\?!$");
    const QString errorShown = QStringLiteral("^ERROR\\.\\.\\.$");
    QString found;
    QString error;
    // Polls about every 100 ms, at most 200 times. It stops as soon as either window shows or
    // velmap has exited.
    for (int i = 0;
         i < 200 && found.isEmpty() && error.isEmpty() && velmap.state() == QProcess::Running;
         ++i) {
        QThread::msleep(100);
        found = findWindows(velmap.processId(), mapShown);
        error = findWindows(velmap.processId(), errorShown);
    }
    EXPECT_FALSE(found.isEmpty()) << "no map window; velmap says: "
                                  << velmap.readAllStandardError().toStdString();
    EXPECT_TRUE(error.isEmpty()) << "velmap could not load an image";
    // Stops velmap gently first, and kills it only if it has not exited within five seconds.
    velmap.terminate();
    if (!velmap.waitForFinished(5000)) {
        velmap.kill();
        velmap.waitForFinished(5000);
    }
}

} // namespace
