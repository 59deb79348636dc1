#include "AppProcess.h"
#include "tests/desktop/LargePng.h"
#include "tests/desktop/TestImages.h"
#include "tests/gamelink/PrivateXServer.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace appprocess;

namespace {

// The settings velmap keeps between runs go to a folder of this test run, not the user's.
QString settingsHome()
{
    static QTemporaryDir dir;
    return dir.path();
}

QProcessEnvironment xcbEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("XDG_CONFIG_HOME", settingsHome());
    return env;
}

// Spoils one file of a complete image folder.
bool spoil(const QString &path, const QString &how)
{
    if (how == "remove")
        return QFile::remove(path);
    QFile file(path);
    QByteArray bytes;
    if (how == "truncated") {
        if (!file.open(QIODevice::ReadOnly))
            return false;
        bytes = file.readAll().left(60);
        file.close();
    } else if (how == "garbage") {
        bytes = "\x89PNG this is not what it claims to be";
    }
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size();
}

} // namespace

class AppTest : public QObject
{
    Q_OBJECT

private:
    // Starts velmap in folder; the process is stopped at the end of the test.
    QProcess *start(const QString &program, const QString &folder,
                    const QStringList &arguments = {},
                    const QProcessEnvironment &env = xcbEnvironment())
    {
        auto *process = new QProcess(this);
        process->setProcessEnvironment(env);
        process->setWorkingDirectory(folder);
        process->start(program, arguments);
        if (!process->waitForStarted())
            return nullptr;
        m_processes << process;
        return process;
    }

    // The error box with its title, then OK; the message is also printed on stderr, where the
    // test can read it.
    // The message is the whole line on stderr, or its start when only that is known.
    void expectErrorBox(QProcess *process, const QString &message, bool whole = true)
    {
        const qulonglong box = waitForWindow(process->processId(), "^ERROR\\.\\.\\.$");
        if (box == 0) {
            process->waitForFinished(1000);
            const QString how = process->state() != QProcess::NotRunning ? "runs"
                                : process->exitStatus() == QProcess::CrashExit
                                    ? "crashed"
                                    : QString("ended with %1").arg(process->exitCode());
            QFAIL(qPrintable("no error box; the program " + how + ": " +
                             process->readAllStandardError()));
        }
        closeErrorBox(*process, box, 10000);
        if (QTest::currentTestFailed())
            return;
        m_errors = QString::fromUtf8(process->readAllStandardError());
        QVERIFY2(m_errors.contains("velmap: " + message + (whole ? "\n" : "")),
                 qPrintable(m_errors));
    }

    void expectMap(QProcess *process)
    {
        const qulonglong window = waitForWindow(process->processId(), "NOT running");
        QVERIFY2(window != 0, "no map window");
        QCOMPARE(windowName(window), QString("GTA:SA NOT running?!"));
        QCOMPARE(windowSize(window), QSize(512, 512));
        QCOMPARE(process->state(), QProcess::Running);
    }

    // For a start that a second one follows.
    void expectMapThenClose(const QString &program, const QString &folder)
    {
        QProcess *process = start(program, folder);
        QVERIFY(process);
        expectMap(process);
        process->kill();
        process->waitForFinished();
    }

    QList<QProcess *> m_processes;
    QString m_errors; // what the last program that showed the error box printed on stderr

private slots:
    void cleanup()
    {
        for (QProcess *process : m_processes) {
            process->kill();
            process->waitForFinished();
            delete process;
        }
        m_processes.clear();
    }

    // Asking needs no display, and neither does a mistyped option: it stops the start, names
    // itself and points to --help. Qt's own options still reach Qt.
    void commandLineAnswers_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("printed"); // how stdout begins, or stderr whole
        QTest::newRow("help") << QStringList{"--help"} << 0 << "Usage: velmap";
        QTest::newRow("short help") << QStringList{"-h"} << 0 << "Usage: velmap";
        QTest::newRow("version") << QStringList{"--version"} << 0 << "velmap " VELMAP_VERSION;
        QTest::newRow("after other arguments")
            << QStringList{"-style", "fusion", "--version"} << 0 << "velmap " VELMAP_VERSION;
        QTest::newRow("typo") << QStringList{"--livevew"} << 2
                              << "velmap: unknown option --livevew; see --help\n";
        QTest::newRow("after Qt's own")
            << QStringList{"-style", "fusion", "--no-such-option=3"} << 2
            << "velmap: unknown option --no-such-option; see --help\n";
        QTest::newRow("a stray word") << QStringList{"some-file.txt"} << 2
                                      << "velmap: unexpected argument some-file.txt; see --help\n";
    }
    void commandLineAnswers()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, printed);
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        process.setProcessEnvironment(env);
        process.start(VELMAP_BINARY, arguments);
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), status);
        if (status != 0) {
            QCOMPARE(QString::fromUtf8(process.readAllStandardError()), printed);
            return;
        }
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        QVERIFY2(out.startsWith(printed), qPrintable(out));
    }

    void startupErrors_data()
    {
        QTest::addColumn<QString>("file"); // empty: no images folder at all
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("named");
        QTest::newRow("no images folder") << ""
                                          << ""
                                          << "./images/map.png";
        QTest::newRow("map missing") << "map.png"
                                     << "remove"
                                     << "./images/map.png";
        QTest::newRow("map truncated") << "map.png"
                                       << "truncated"
                                       << "./images/map.png";
        QTest::newRow("map garbage") << "map.png"
                                     << "garbage"
                                     << "./images/map.png";
        QTest::newRow("map zero bytes") << "map.png"
                                        << "empty"
                                        << "./images/map.png";
        QTest::newRow("tag missing") << "tag.png"
                                     << "remove"
                                     << "./images/tag.png";
        QTest::newRow("jump zero bytes") << "jump.png"
                                         << "empty"
                                         << "./images/jump.png";
    }
    void startupErrors()
    {
        QFETCH(QString, file);
        QFETCH(QString, how);
        QFETCH(QString, named);
        QTemporaryDir dir;
        if (!file.isEmpty()) {
            QVERIFY(QDir(dir.path()).mkdir("images"));
            QVERIFY(testimages::writeAll(dir.path() + "/images"));
            QVERIFY(spoil(dir.path() + "/images/" + file, how));
        }
        QProcess *process = start(VELMAP_BINARY, dir.path());
        QVERIFY(process);
        expectErrorBox(process, "couldn't load " + named);
    }

    // A large map that fails to decode half-way: decoded off the GUI thread after the window
    // showed, it still ends the start with the box. Qt hands back a partly filled image then.
    void brokenLargeMap_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("truncated") << "truncated";
        QTest::newRow("corrupt") << "corrupt";
    }
    void brokenLargeMap()
    {
        QFETCH(QString, how);
        QTemporaryDir dir;
        const QString images = dir.path() + "/images/";
        QVERIFY(QDir().mkpath(images));
        QVERIFY(testimages::writeAll(images));
        QVERIFY(largepng::write(images + "map.png", 8192));
        QFile file(images + "map.png");
        QVERIFY(file.open(QIODevice::ReadWrite));
        const qint64 size = file.size();
        if (how == "truncated") {
            QVERIFY(file.resize(size / 2));
        } else {
            // Bytes in the middle of the pixel data: a checksum that no longer matches.
            QVERIFY(file.seek(size / 2));
            QByteArray bytes = file.read(64);
            for (char &b : bytes)
                b = char(b ^ 0x5a);
            QVERIFY(file.seek(size / 2));
            QCOMPARE(file.write(bytes), qint64(bytes.size()));
        }
        file.close();
        QProcess *process = start(VELMAP_BINARY, dir.path());
        QVERIFY(process);
        expectErrorBox(process, "couldn't load ./images/map.png");
    }

    void opensTheMap_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no arguments") << QStringList{};
        QTest::newRow("Qt's own options reach Qt") << QStringList{"-style", "fusion", "-reverse"};
    }
    void opensTheMap()
    {
        QFETCH(QStringList, arguments);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("images"));
        QVERIFY(testimages::writeAll(dir.path() + "/images"));
        QProcess *process = start(VELMAP_BINARY, dir.path(), arguments);
        QVERIFY(process);
        expectMap(process);
    }

    // The window's size and place outlast the run (which here is killed: they are saved as they
    // change); --fullscreen asks for full screen; --reset-window forgets them.
    void windowIsRemembered()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("images"));
        QVERIFY(testimages::writeAll(dir.path() + "/images"));
        QTemporaryDir home;
        QProcessEnvironment env = xcbEnvironment();
        env.insert("XDG_CONFIG_HOME", home.path());
        const auto startAndWait = [&](const QStringList &arguments) -> qulonglong {
            QProcess *process = start(VELMAP_BINARY, dir.path(), arguments, env);
            return process ? waitForWindow(process->processId(), "NOT running") : 0;
        };
        const auto stopAll = [this] {
            for (QProcess *process : m_processes) {
                process->kill();
                process->waitForFinished();
            }
        };

        qulonglong window = startAndWait({});
        QVERIFY(window != 0);
        QCOMPARE(windowSize(window), QSize(512, 512));
        xdotool({"windowsize", "--sync", QString::number(window), "700", "600"});
        xdotool({"windowmove", "--sync", QString::number(window), "40", "30"});
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(home.path() + "/velmap/velmap.conf"), 5000);
        QTest::qWait(1000);
        stopAll();

        window = startAndWait({});
        QVERIFY(window != 0);
        QCOMPARE(windowSize(window), QSize(700, 600));
        QCOMPARE(windowPosition(window), QPoint(40, 30));
        stopAll();

        window = startAndWait({"--fullscreen"});
        QVERIFY(window != 0);
        const QString state = run("xprop", {"-id", QString::number(window), "_NET_WM_STATE"});
        QVERIFY2(state.contains("_NET_WM_STATE_FULLSCREEN"), qPrintable(state));
        stopAll();

        window = startAndWait({"--reset-window"});
        QVERIFY(window != 0);
        QCOMPARE(windowSize(window), QSize(512, 512));
    }

    // An installed velmap started from any folder finds its images next to its binary.
    void installedTree()
    {
        QTemporaryDir prefix;
        int status = -1;
        run("cmake", {"--install", VELMAP_BUILD_DIR, "--prefix", prefix.path()}, &status);
        QCOMPARE(status, 0);
        const QString program = prefix.path() + "/bin/velmap";
        QVERIFY(QFile::exists(program));
        // The desktop entry and its icon, where desktops look for them.
        const QString packaging = VELMAP_SOURCE_DIR "/packaging/";
        if (QFile::exists(packaging + "velmap.desktop"))
            QVERIFY(QFile::exists(prefix.path() + "/share/applications/velmap.desktop"));
        if (QFile::exists(packaging + "velmap.png"))
            QVERIFY(QFile::exists(prefix.path() + "/share/icons/hicolor/256x256/apps/velmap.png"));
        const QString images = prefix.path() + "/share/velmap/images/";
        if (!QFile::exists(images + "map.png")) {
            // The repository's own images are not drawn yet: stand in with test images.
            QVERIFY(QDir().mkpath(images));
            QVERIFY(testimages::writeAll(images));
        }
        QTemporaryDir elsewhere;
        expectMapThenClose(program, elsewhere.path());
        if (QTest::currentTestFailed())
            return;

        QVERIFY(QFile::remove(images + "oyster.png"));
        QProcess *process = start(program, elsewhere.path());
        QVERIFY(process);
        expectErrorBox(process, "couldn't load " + QDir::cleanPath(images + "oyster.png"));
    }

    // An X server without GLX, as a remote session may be, and no EGL driver to fall back on:
    // no GL context, and the box says so instead of a dark window.
    void noOpenGl()
    {
        PrivateXServer server({"-extension", "GLX"});
        QVERIFY(server.start());
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("images"));
        QVERIFY(testimages::writeAll(dir.path() + "/images"));
        QProcessEnvironment env = xcbEnvironment();
        env.insert("DISPLAY", QString::fromStdString(server.display()));
        env.insert("__EGL_VENDOR_LIBRARY_FILENAMES", dir.path() + "/no-such-vendor.json");
        env.insert("LIBGL_DRIVERS_PATH", dir.path() + "/no-such-drivers");
        const QString ownDisplay = qEnvironmentVariable("DISPLAY");
        qputenv("DISPLAY", QByteArray::fromStdString(server.display()));
        auto restoreDisplay = qScopeGuard([&] { qputenv("DISPLAY", ownDisplay.toUtf8()); });
        QProcess *process = start(VELMAP_BINARY, dir.path(), {}, env);
        QVERIFY(process);
        expectErrorBox(process, "couldn't start OpenGL: ", false);
        if (QTest::currentTestFailed())
            return;
        // After the fixed text, what Qt reported about the context.
        const QString prefix = "velmap: couldn't start OpenGL: ";
        const QString line = m_errors.mid(m_errors.indexOf(prefix)).section('\n', 0, 0);
        QVERIFY2(line.mid(prefix.size()).contains("context"), qPrintable(line));
    }

    // A folder unzipped anywhere, the program with images/ beside it, started from another
    // folder: the images beside it are taken, and the start folder's still come first.
    void imagesBesideTheProgram()
    {
        QTemporaryDir folder;
        const QString program = folder.path() + "/velmap";
        QVERIFY(QFile::copy(VELMAP_BINARY, program));
        QVERIFY(QDir(folder.path()).mkdir("images"));
        QVERIFY(testimages::writeAll(folder.path() + "/images"));
        QTemporaryDir elsewhere;
        expectMapThenClose(program, elsewhere.path());
        if (QTest::currentTestFailed())
            return;

        QVERIFY(QDir(elsewhere.path()).mkdir("images"));
        QVERIFY(testimages::writeAll(elsewhere.path() + "/images"));
        QVERIFY(QFile::remove(elsewhere.path() + "/images/tag.png"));
        QProcess *process = start(program, elsewhere.path());
        QVERIFY(process);
        expectErrorBox(process, "couldn't load ./images/tag.png");
    }

    // The start folder's images folder is taken when it holds a map; an unrelated one (a home
    // folder's photos) leaves the installed images in use.
    void startFolderImages_data()
    {
        QTest::addColumn<QStringList>("files"); // what the start folder's images/ holds
        QTest::addColumn<QString>("error");     // empty: the map opens
        QTest::newRow("unrelated images folder") << QStringList{"holiday.png"} << "";
        QTest::newRow("empty images folder") << QStringList{} << "";
        QTest::newRow("a map without icons")
            << QStringList{"map.png"} << "couldn't load ./images/CJ.png";
        QTest::newRow("a map and the first icons")
            << QStringList{"map.png", "CJ.png", "tag.png"} << "couldn't load ./images/snapshot.png";
    }
    void startFolderImages()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, error);
        QTemporaryDir prefix;
        int status = -1;
        run("cmake", {"--install", VELMAP_BUILD_DIR, "--prefix", prefix.path()}, &status);
        QCOMPARE(status, 0);
        const QString images = prefix.path() + "/share/velmap/images/";
        QVERIFY(QDir().mkpath(images));
        QVERIFY(testimages::writeAll(images));
        QTemporaryDir here;
        QVERIFY(QDir(here.path()).mkdir("images"));
        QTemporaryDir all;
        QVERIFY(testimages::writeAll(all.path()));
        for (const QString &file : files) {
            const QString source = testimages::names.contains(file) ? all.path() + "/" + file
                                                                    : all.path() + "/map.png";
            QVERIFY(QFile::copy(source, here.path() + "/images/" + file));
        }
        QProcess *process = start(prefix.path() + "/bin/velmap", here.path());
        QVERIFY(process);
        if (error.isEmpty())
            expectMap(process);
        else
            expectErrorBox(process, error);
    }
};

QTEST_MAIN(AppTest)
#include "AppTest.moc"
