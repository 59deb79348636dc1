/*
 * Runs the program whose path VELMAP_MKMAP names, in a given working folder, and returns its exit
 * code, whether it crashed, and both output streams read as UTF-8.
 */
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// velmap-mkmap run to its end in a folder, as a user runs it.
struct ProcessRun
{
    int exitCode = -1;
    bool crashed = false;
    QString out;
    QString err;
};

inline ProcessRun runMkmap(const QString &folder, const QStringList &args)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral(VELMAP_MKMAP), args);
    ProcessRun run;
    // After two minutes the process is killed. The result then says crashed, exit code -1, with no
    // output.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        run.crashed = true;
        return run;
    }
    run.crashed = process.exitStatus() != QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}
