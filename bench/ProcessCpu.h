#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QString>
#include <QThread>
#include <unistd.h>

// The share of one core a program started by a benchmark takes, read from /proc as top does.
namespace processcpu {

// User and system time of the process so far, in seconds.
inline double cpuSeconds(qint64 pid)
{
    QFile file(QString("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = file.readAll();
    // The fields after the command name, which may hold spaces, in brackets.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    const double ticks = double(sysconf(_SC_CLK_TCK));
    return (fields[11].toDouble() + fields[12].toDouble()) / ticks;
}

// After settleMs (the map decoded, its thread gone), the percent of one core the program takes
// over seconds; the program is ended then.
inline double shareAfterSettling(QProcess &program, int settleMs, int seconds)
{
    const qint64 pid = program.processId();
    QThread::msleep(static_cast<unsigned long>(settleMs));
    const double before = cpuSeconds(pid);
    QElapsedTimer clock;
    clock.start();
    QThread::msleep(static_cast<unsigned long>(seconds) * 1000);
    const double used = cpuSeconds(pid) - before;
    const double elapsed = double(clock.nsecsElapsed()) / 1e9;
    program.kill();
    program.waitForFinished();
    return 100.0 * used / elapsed;
}

} // namespace processcpu
