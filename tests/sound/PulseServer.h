#pragma once

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdint>
#include <cstring>
#include <vector>

// A PulseAudio server of the test's own: one stereo null sink, its socket in a private folder,
// nothing heard. Programs started with env() play into it; record() takes what the sink plays from
// its monitor.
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
        launch();
    }

    // Ends the server, as a user's sound server that goes away; start() brings it back on the
    // same socket.
    void stop()
    {
        m_server.terminate();
        if (!m_server.waitForFinished(5000)) {
            m_server.kill();
            m_server.waitForFinished();
        }
        m_ready = false;
    }
    bool start()
    {
        if (m_server.state() == QProcess::NotRunning)
            launch();
        return m_ready;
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

    // One channel is the server's mix of the sink's two; two are left and right, interleaved.
    bool startRecording(int channels = 1)
    {
        m_recorder.setProcessEnvironment(m_env);
        m_recorder.setStandardOutputFile(m_dir.path() + "/recording.raw");
        m_recorder.start("parec",
                         {"-d", "velmap.monitor", "--raw", "--format=s16le", "--rate=44100",
                          "--channels=" + QString::number(channels), "--latency-msec=20"});
        if (!m_recorder.waitForStarted())
            return false;
        // The recorder takes a moment, on a busy machine seconds, to join the sink: what plays
        // before it has no place in the recording.
        const QString path = m_dir.path() + "/recording.raw";
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired() && QFileInfo(path).size() == 0 &&
               m_recorder.state() == QProcess::Running)
            QThread::msleep(10);
        return QFileInfo(path).size() > 0;
    }

    // Samples at rate from the start of the recording, as many channels as asked.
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
    void launch()
    {
        m_server.setProcessEnvironment(m_env);
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        m_server.setStandardOutputFile(m_dir.path() + "/server.log", QIODevice::Append);
        m_server.start("pulseaudio",
                       {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                        "--disable-shm=yes", "--log-target=stderr", "-L",
                        "module-null-sink sink_name=velmap rate=44100 channels=2", "-L",
                        "module-native-protocol-unix auth-anonymous=1 socket=" + m_socket});
        if (!m_server.waitForStarted())
            return;
        QDeadlineTimer deadline(15000);
        while (!deadline.hasExpired() && m_server.state() == QProcess::Running) {
            QProcess info;
            info.setProcessEnvironment(m_env);
            info.start("pactl", {"info"});
            if (info.waitForFinished(5000) && info.exitCode() == 0) {
                m_ready = true;
                break;
            }
            QThread::msleep(100);
        }
    }

    QTemporaryDir m_dir;
    QString m_socket;
    QProcessEnvironment m_env;
    QProcess m_server;
    QProcess m_recorder;
    bool m_ready = false;
};
