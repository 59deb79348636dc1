// The proximity sound as a player hears it: velmap beside the stand-in game plays into a private
// PulseAudio server's null sink, and the test records the sink and finds the ticks in it.

#include "hunt/CueRule.h"
#include "sound/CueSynth.h"
#include "tests/app/AppProcess.h"
#include "tests/app/MapWindow.h"
#include "tests/gamelink/StandinProcess.h"
#include "tests/mapview/TestImages.h"
#include "tests/sound/PulseServer.h"
#include "tests/sound/SoundFinder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>

using namespace appprocess;
using hunt::CueRule;

namespace {

// The basic world's tag 0, the collectible nearest to every place the player is moved to here.
constexpr float tagX = 100.0f, tagY = 200.0f, tagZ = 10.0f;

std::string moveTo(float distance)
{
    return "move " + std::to_string(tagX + distance) + " " + std::to_string(tagY) + " " +
           std::to_string(tagZ);
}

bool start(QProcess &velmap, const QString &folder, const QProcessEnvironment &sound,
           const QStringList &arguments)
{
    QProcessEnvironment env = sound;
    env.insert("QT_QPA_PLATFORM", "xcb");
    velmap.setProcessEnvironment(env);
    velmap.setWorkingDirectory(folder);
    velmap.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    velmap.start(VELMAP_BINARY, arguments);
    return velmap.waitForStarted();
}

struct Heard
{
    std::size_t ticks = 0;
    double spacing = 0.0; // median between tick starts, seconds
    double pitch = 0.0;   // median, Hz
};

// The ticks at the rule's pitch for a distance, in the part of the recording from `from` to `to`
// seconds.
Heard ticksFor(const std::vector<FoundSound> &sounds, double from, double to, double pitch)
{
    const TicksAt ticks = ticksAt(sounds, from, to, pitch);
    Heard heard;
    heard.ticks = ticks.pitches.size();
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    heard.spacing = median(ticks.spacings);
    heard.pitch = median(ticks.pitches);
    return heard;
}

QString describe(const std::vector<FoundSound> &sounds)
{
    QString text;
    for (const FoundSound &s : sounds)
        text += QString("%1s %2Hz %3ms; ")
                    .arg(s.start, 0, 'f', 3)
                    .arg(s.pitchHz, 0, 'f', 0)
                    .arg((s.end - s.start) * 1000, 0, 'f', 0);
    return text;
}

} // namespace

class CueSoundTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;

private slots:
    void initTestCase()
    {
        QVERIFY(QDir(m_folder.path()).mkdir("images"));
        QVERIFY(testimages::writeAll(m_folder.path() + "/images"));
    }

    void ticksFollowTheDistanceWhileTheMapIsMinimised()
    {
        PulseServer pulse;
        QVERIFY2(pulse.ready(), qPrintable(pulse.log()));
        StandinProcess game;
        QVERIFY(game.ready());
        QCOMPARE(game.command(moveTo(140)), std::string("ok"));
        QProcess velmap;
        QVERIFY(start(velmap, m_folder.path(), pulse.env(), {"--sound"}));
        auto stop = qScopeGuard([&] {
            velmap.kill();
            velmap.waitForFinished();
        });
        const qulonglong window = waitForWindow(velmap.processId(), "");
        QVERIFY(window != 0);
        QCOMPARE(waitForTitle(window, "GTA:SA found: 1.0 US"), QString("GTA:SA found: 1.0 US"));
        // Hidden, as behind a fullscreen game or minimised, the map goes on sounding.
        xdotool({"windowunmap", QString::number(window)});

        QVERIFY(pulse.startRecording());
        QElapsedTimer clock;
        clock.start();
        const auto now = [&clock] { return double(clock.elapsed()) / 1000.0; };
        struct Phase
        {
            float distance;
            double from = 0, to = 0;
        };
        Phase phases[] = {{140}, {75}, {20}};
        for (Phase &phase : phases) {
            QCOMPARE(game.command(moveTo(phase.distance)), std::string("ok"));
            phase.from = now() + 0.4;
            QTest::qWait(phase.distance > 100 ? 4000 : 2500);
            phase.to = now();
        }
        QCOMPARE(game.command(moveTo(160)), std::string("ok"));
        const double beyondFrom = now() + 0.4;
        QTest::qWait(2000);
        const double beyondTo = now();
        QCOMPARE(game.command(moveTo(20)), std::string("ok"));
        QTest::qWait(1000);
        // The tag counts: the chime, and then nothing is near enough to tick for.
        QCOMPARE(game.command("collect tag 0"), std::string("ok"));
        const double collected = now();
        QTest::qWait(1500);
        const double stopped = now();
        const std::vector<FoundSound> sounds =
            findSoundsEndingAt(pulse.stopRecording(), PulseServer::rate, stopped);
        QVERIFY2(!sounds.empty(), "nothing was heard");

        for (const Phase &phase : phases) {
            const CueRule::Cue rule = CueRule::forDistance(phase.distance, CueRule::defaultRange);
            const Heard heard = ticksFor(sounds, phase.from, phase.to, rule.pitchHz);
            qInfo("%.0f units away: %zu ticks, every %.4f s (the rule: %.4f s), at %.1f Hz (the "
                  "rule: %.1f Hz)",
                  double(phase.distance), heard.ticks, heard.spacing, rule.intervalSeconds,
                  heard.pitch, rule.pitchHz);
            QVERIFY2(heard.ticks >= 3, qPrintable(describe(sounds)));
            QVERIFY2(std::abs(heard.spacing - rule.intervalSeconds) < 0.01,
                     qPrintable(describe(sounds)));
            QVERIFY2(std::abs(heard.pitch - rule.pitchHz) < 5.0, qPrintable(describe(sounds)));
        }
        for (const FoundSound &sound : sounds) {
            QVERIFY2(sound.start < beyondFrom || sound.start > beyondTo,
                     qPrintable("a sound beyond the range: " + describe(sounds)));
        }

        const double tickPitch = CueRule::forDistance(20, CueRule::defaultRange).pitchHz;
        std::vector<FoundSound> after;
        std::copy_if(sounds.begin(), sounds.end(), std::back_inserter(after),
                     [&](const FoundSound &s) {
                         // After the collect the nearest is another item, so the ticks change
                         // pitch: only the chime's two notes count here.
                         return s.start > collected && std::abs(s.pitchHz - tickPitch) > 10 &&
                                (std::abs(s.pitchHz - sound::CueSynth::chimeLowHz) < 10 ||
                                 std::abs(s.pitchHz - sound::CueSynth::chimeHighHz) < 10);
                     });
        QCOMPARE(after.size(), std::size_t(2));
        QVERIFY2(std::abs(after[0].pitchHz - sound::CueSynth::chimeLowHz) < 10,
                 qPrintable(describe(after)));
        QVERIFY2(std::abs(after[1].pitchHz - sound::CueSynth::chimeHighHz) < 10,
                 qPrintable(describe(after)));
    }

    void keyTurnsItOnAndOffAndNoServerIsSaid()
    {
        PulseServer pulse;
        QVERIFY2(pulse.ready(), qPrintable(pulse.log()));
        StandinProcess game;
        QVERIFY(game.ready());
        QCOMPARE(game.command(moveTo(50)), std::string("ok"));
        QProcess velmap;
        QVERIFY(start(velmap, m_folder.path(), pulse.env(), {}));
        auto stop = qScopeGuard([&] {
            velmap.kill();
            velmap.waitForFinished();
        });
        const qulonglong window = waitForWindow(velmap.processId(), "");
        QVERIFY(window != 0);
        const MapWindow map(window);
        QCOMPARE(waitForTitle(window, "GTA:SA found: 1.0 US"), QString("GTA:SA found: 1.0 US"));
        QVERIFY(pulse.startRecording());
        map.keys("b");
        QCOMPARE(waitForTitle(window, "proximity sound on."), QString("proximity sound on."));
        // Long enough for several ticks even when the recorder joins the sink late.
        QTest::qWait(3000);
        map.keys("b");
        QCOMPARE(waitForTitle(window, "proximity sound off."), QString("proximity sound off."));
        QTest::qWait(300);
        const auto heard = findSounds(pulse.stopRecording(), PulseServer::rate);
        const CueRule::Cue rule = CueRule::forDistance(50, CueRule::defaultRange);
        QVERIFY2(ticksFor(heard, 0, 10, rule.pitchHz).ticks >= 2, qPrintable(describe(heard)));

        // Without a server the map says why and goes on.
        QProcess silent;
        QProcessEnvironment env = pulse.env();
        env.insert("PULSE_SERVER", "unix:" + m_folder.path() + "/no-server-here");
        QVERIFY(start(silent, m_folder.path(), env, {"--sound"}));
        auto stopSilent = qScopeGuard([&] {
            silent.kill();
            silent.waitForFinished();
        });
        const qulonglong quiet = waitForWindow(silent.processId(), "proximity sound");
        QVERIFY(quiet != 0);
        QVERIFY2(windowName(quiet).startsWith("proximity sound: no audio output ("),
                 qPrintable(windowName(quiet)));
        MapWindow(quiet).keys("3");
        QCOMPARE(waitForTitle(quiet, "snapshots invisible"), QString("snapshots invisible"));
    }

    void soundAloneWithoutAWindow()
    {
        PulseServer pulse;
        QVERIFY2(pulse.ready(), qPrintable(pulse.log()));
        StandinProcess game;
        QVERIFY(game.ready());
        QCOMPARE(game.command(moveTo(200)), std::string("ok"));
        QProcess velmap;
        QVERIFY(start(velmap, m_folder.path(), pulse.env(),
                      {"--sound", "--no-window", "--cue-range", "300"}));
        auto stop = qScopeGuard([&] {
            velmap.kill();
            velmap.waitForFinished();
        });
        QVERIFY(velmap.waitForReadyRead(10000));
        QVERIFY(pulse.startRecording());
        QTest::qWait(3500);
        const auto heard = findSounds(pulse.stopRecording(), PulseServer::rate);
        QCOMPARE(velmap.state(), QProcess::Running);
        QCOMPARE(waitForWindow(velmap.processId(), "", 500), 0ull);
        const CueRule::Cue rule = CueRule::forDistance(200, 300);
        const Heard ticks = ticksFor(heard, 0, 10, rule.pitchHz);
        QVERIFY2(ticks.ticks >= 3, qPrintable(describe(heard)));
        QVERIFY2(std::abs(ticks.spacing - rule.intervalSeconds) < 0.01,
                 qPrintable(describe(heard)));

        // A range the rule does not take, and a window-less start without the sound, end at once.
        for (const QStringList &arguments :
             {QStringList{"--cue-range", "19"}, QStringList{"--cue-range", "1001"},
              QStringList{"--cue-range", "far"}, QStringList{"--no-window"}}) {
            QProcess refused;
            QVERIFY(start(refused, m_folder.path(), pulse.env(), arguments));
            QVERIFY(refused.waitForFinished(10000));
            QCOMPARE(refused.exitCode(), 2);
        }
    }
};

QTEST_MAIN(CueSoundTest)
#include "CueSoundTest.moc"
