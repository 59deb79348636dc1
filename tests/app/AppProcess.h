#pragma once

#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

// Drives programs on the test display from outside, as a user would: xdotool finds windows and
// types, and the program runs as its own process.
namespace appprocess {

inline QString run(const QString &program, const QStringList &arguments, int *exitCode = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(20000);
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

inline QString xdotool(const QStringList &arguments, int *exitCode = nullptr)
{
    return run("xdotool", arguments, exitCode);
}

// The first visible window of the process whose title matches the pattern (any title when the
// pattern is empty), or 0 after the timeout.
inline qulonglong waitForWindow(qint64 pid, const QString &pattern, int timeoutMs = 15000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        const QString found = xdotool(
            {"search", "--all", "--onlyvisible", "--pid", QString::number(pid), "--name", pattern});
        if (!found.isEmpty())
            return found.split('\n').first().toULongLong();
        QTest::qWait(100);
    }
    return 0;
}

inline QString windowName(qulonglong window)
{
    return xdotool({"getwindowname", QString::number(window)});
}

inline QSize windowSize(qulonglong window)
{
    const QString geometry = xdotool({"getwindowgeometry", QString::number(window)});
    const qsizetype at = geometry.indexOf("Geometry: ");
    if (at < 0)
        return {};
    const QStringList parts = geometry.mid(at + 10).section('\n', 0, 0).split('x');
    return parts.size() == 2 ? QSize(parts[0].toInt(), parts[1].toInt()) : QSize();
}

inline QPoint windowPosition(qulonglong window)
{
    const QString geometry = xdotool({"getwindowgeometry", QString::number(window)});
    const qsizetype at = geometry.indexOf("Position: ");
    if (at < 0)
        return {};
    const QStringList parts = geometry.mid(at + 10).section(' ', 0, 0).split(',');
    return parts.size() == 2 ? QPoint(parts[0].toInt(), parts[1].toInt()) : QPoint();
}

// Waits until the window's title matches exactly; returns the last title seen.
inline QString waitForTitle(qulonglong window, const QString &title, int timeoutMs = 10000)
{
    QDeadlineTimer deadline(timeoutMs);
    QString seen;
    while (!deadline.hasExpired()) {
        seen = windowName(window);
        if (seen == title)
            break;
        QTest::qWait(50);
    }
    return seen;
}

// The "ERROR..." box: a small one, not the map window; OK ends the program in order.
inline void closeErrorBox(QProcess &process, qulonglong box, int timeoutMs)
{
    QCOMPARE(windowName(box), QString("ERROR..."));
    QVERIFY(windowSize(box).width() < 512);
    xdotool({"windowfocus", "--sync", QString::number(box)});
    xdotool({"key", "Return"});
    QVERIFY(process.waitForFinished(timeoutMs));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
}

} // namespace appprocess
