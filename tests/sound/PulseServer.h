#pragma once

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdint>
#include <cstring>
#include <vector>

// A PulseAudio server of the test's own: one null sink, its socket in a private folder, nothing
// heard. Programs started with env() play into it; record() takes what the sink plays from its
// monitor.
class PulseServer
{
public:
    static constexpr int rate = 44100;

    PulseServer()
    {
        m_socket = m_dir.path() + "/native";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Nothing of a desktop's own server or settings: everything in the private folder.
        for (const char *name : {"PULSE_RUNTIME_PATH", "PULSE_STATE_PATH", "XDG_RUNTIME_DIR",
                                 "XDG_CONFIG_HOME", "HOME"})
            env.insert(name, m_dir.path());
        env.insert("PULSE_SERVER", "unix:" + m_socket);
        m_env = env;
        m_server.setProcessEnvironment(env);
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        m_server.setStandardOutputFile(m_dir.path() + "/server.log");
        m_server.start("pulseaudio",
                       {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                        "--disable-shm=yes", "--log-target=stderr", "-L",
                        "module-null-sink sink_name=velmap rate=44100 channels=1", "-L",
                        "module-native-protocol-unix auth-anonymous=1 socket=" + m_socket});
        if (!m_server.waitForStarted())
            return;
        QDeadlineTimer deadline(15000);
        while (!deadline.hasExpired() && m_server.state() == QProcess::Running) {
            QProcess info;
            info.setProcessEnvironment(env);
            info.start("pactl", {"info"});
            if (info.waitForFinished(5000) && info.exitCode() == 0) {
                m_ready = true;
                break;
            }
            QThread::msleep(100);
        }
    }

    ~PulseServer()
    {
        stopRecording();
        m_server.kill();
        m_server.waitForFinished();
    }

    bool ready() const { return m_ready; }
    QString log() const
    {
        QFile file(m_dir.path() + "/server.log");
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // For a program that is to play here.
    QProcessEnvironment env() const { return m_env; }

    bool startRecording()
    {
        m_recorder.setProcessEnvironment(m_env);
        m_recorder.setStandardOutputFile(m_dir.path() + "/recording.raw");
        m_recorder.start("parec", {"-d", "velmap.monitor", "--raw", "--format=s16le",
                                   "--rate=44100", "--channels=1", "--latency-msec=20"});
        return m_recorder.waitForStarted();
    }

    // Mono samples at rate from the start of the recording.
    std::vector<std::int16_t> stopRecording()
    {
        if (m_recorder.state() == QProcess::NotRunning)
            return {};
        m_recorder.terminate();
        m_recorder.waitForFinished(5000);
        QFile file(m_dir.path() + "/recording.raw");
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QByteArray bytes = file.readAll();
        std::vector<std::int16_t> samples(std::size_t(bytes.size()) / 2);
        std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
        return samples;
    }

private:
    QTemporaryDir m_dir;
    QString m_socket;
    QProcessEnvironment m_env;
    QProcess m_server;
    QProcess m_recorder;
    bool m_ready = false;
};
