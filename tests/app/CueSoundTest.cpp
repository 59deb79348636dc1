// The proximity sound as a player hears it: velmap beside the stand-in game plays into a private
// PulseAudio server's null sink, and the test records the sink and finds the ticks in it.

#include "hunt/CueDirection.h"
#include "hunt/CueRule.h"
#include "sound/CueSynth.h"
#include "tests/app/AppProcess.h"
#include "tests/app/MapWindow.h"
#include "tests/desktop/TestImages.h"
#include "tests/gamelink/PrivateXServer.h"
#include "tests/gamelink/StandinProcess.h"
#include "tests/sound/PulseServer.h"
#include "tests/sound/SoundFinder.h"

#include <QDeadlineTimer>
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

// Launches velmap with the given environment plus the xcb platform, in `folder`, which holds the
// images that initTestCase writes. It returns only whether the process started, not whether it is
// ready; each test then waits for a window title or for output.
bool start(QProcess &velmap, const QString &folder, const QProcessEnvironment &sound,
           const QStringList &arguments)
{
    QProcessEnvironment env = sound;
    env.insert("QT_QPA_PLATFORM", "xcb");
    velmap.setProcessEnvironment(env);
    velmap.setWorkingDirectory(folder);
    // Only stderr goes to the test's own stderr; stdout stays on the QProcess, so the window-less
    // tests can use waitForReadyRead on it as their readiness signal.
    velmap.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    velmap.start(VELMAP_BINARY, arguments);
    return velmap.waitForStarted();
}

// Summary of the ticks found in one span of a recording. All three fields stay zero when nothing
// matches, which then fails the count, spacing and pitch checks.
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
    // ticksAt picks the found sounds near `pitch` inside [from, to]; its pitches give the count,
    // and its spacings and pitches give the medians below.
    const TicksAt ticks = ticksAt(sounds, from, to, pitch);
    Heard heard;
    heard.ticks = ticks.pitches.size();
    // Takes its vector by value, so sorting leaves `ticks` untouched. For an even count it returns
    // the upper middle value: {0.1, 0.2, 0.3, 0.4} gives index 2, so 0.3.
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    heard.spacing = median(ticks.spacings);
    heard.pitch = median(ticks.pitches);
    return heard;
}

// Lists each found sound as start, pitch and length, such as "1.250s 880Hz 40ms; ". It is used
// only as the failure message, so a failed check shows everything that was heard.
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

// One tick as the two channels carry it.
struct StereoTick
{
    double pitch = 0.0;
    double leftDb = 0.0, rightDb = 0.0;
    double octaveShare = 0.0; // energy at twice the pitch over that at the pitch
};

// The ticks near pitch that begin between from and to seconds of a stereo recording that ended
// at endedAt on the test's clock.
std::vector<StereoTick> stereoTicks(const std::vector<std::int16_t> &frames, double endedAt,
                                    double from, double to, double pitch)
{
    // Splits the interleaved frames into channels. `began` is when the recording started on the
    // test's clock: the recording's end minus its length. For example, 2 × rate samples per
    // channel ending at 10 s gives 8 s.
    const std::vector<std::int16_t> left = channel(frames, 0), right = channel(frames, 1);
    const double began = endedAt - double(left.size()) / PulseServer::rate;
    std::vector<StereoTick> ticks;
    // Sounds are found on the mixed signal, so a tick panned hard to one side is still found.
    // Their start and end are relative to the recording, which is why `start` is shifted for the
    // time filter while part() takes the unshifted times.
    for (const FoundSound &sound : findSounds(mixed(frames), PulseServer::rate)) {
        const double start = sound.start + began;
        // Keeps only ticks that begin inside the span and lie within 10 Hz of the expected pitch.
        if (start < from || start > to || std::abs(sound.pitchHz - pitch) > 10.0)
            continue;
        StereoTick tick;
        tick.pitch = sound.pitchHz;
        const auto l = part(left, PulseServer::rate, sound.start, sound.end);
        const auto r = part(right, PulseServer::rate, sound.start, sound.end);
        tick.leftDb = levelDb(l);
        tick.rightDb = levelDb(r);
        // The octave share is measured on the louder channel, where the tick stands furthest above
        // the noise; at a hard pan the far side carries little of it.
        const auto louder = tick.leftDb > tick.rightDb ? l : r;
        tick.octaveShare = energyAt(louder, PulseServer::rate, 2 * sound.pitchHz) /
                           energyAt(louder, PulseServer::rate, sound.pitchHz);
        ticks.push_back(tick);
    }
    return ticks;
}

// Median of one field across the ticks, with the same upper-middle choice and the same 0 on empty
// as the median in ticksFor.
template <typename Field> double medianOf(const std::vector<StereoTick> &ticks, Field field)
{
    std::vector<double> values;
    for (const StereoTick &tick : ticks)
        values.push_back(field(tick));
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

} // namespace

class CueSoundTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;

private slots:
    // Fills m_folder/images once; every velmap started below runs in m_folder.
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
        // The player is placed before velmap starts, so the first ticks it plays are already for
        // 140 units.
        QCOMPARE(game.command(moveTo(140)), std::string("ok"));
        QProcess velmap;
        QVERIFY(start(velmap, m_folder.path(), pulse.env(), {"--sound"}));
        // QVERIFY and QCOMPARE return from the slot when they fail, so this guard is what kills
        // velmap on every exit path.
        auto stop = qScopeGuard([&] {
            velmap.kill();
            velmap.waitForFinished();
        });
        // An empty title pattern accepts any window of that process; 0 means none appeared.
        const qulonglong window = waitForWindow(velmap.processId(), "");
        QVERIFY(window != 0);
        QCOMPARE(waitForTitle(window, "GTA:SA found: 1.0 US"), QString("GTA:SA found: 1.0 US"));
        // Hidden, as behind a fullscreen game or minimised, the map goes on sounding.
        xdotool({"windowunmap", QString::number(window)});

        // The clock starts just after recording starts. Every time noted below is on this clock,
        // and findSoundsEndingAt later maps the recording onto it by its end time, `stopped`.
        QVERIFY(pulse.startRecording());
        QElapsedTimer clock;
        clock.start();
        const auto now = [&clock] { return double(clock.elapsed()) / 1000.0; };
        struct Phase
        {
            float distance;
            double from = 0, to = 0;
        };
        // Each phase keeps 0.4 s after the move out of its span, so that ticks from the previous
        // distance are not counted. Only the 140-unit phase gets 4 s instead of 2.5 s, to leave
        // room for the three ticks checked below.
        Phase phases[] = {{140}, {75}, {20}};
        for (Phase &phase : phases) {
            QCOMPARE(game.command(moveTo(phase.distance)), std::string("ok"));
            phase.from = now() + 0.4;
            QTest::qWait(phase.distance > 100 ? 4000 : 2500);
            phase.to = now();
        }
        // 160 units is taken as beyond the default range: the loop below allows no sound of any
        // kind to start between beyondFrom and beyondTo.
        QCOMPARE(game.command(moveTo(160)), std::string("ok"));
        const double beyondFrom = now() + 0.4;
        QTest::qWait(2000);
        // Room at the end too, for the recording's alignment: the tick for the move back in comes
        // a moment after it.
        const double beyondTo = now() - 0.1;
        // Moving back to 20 units makes the tag nearest again before it is collected, so the chime
        // follows ticks at a known pitch.
        QCOMPARE(game.command(moveTo(20)), std::string("ok"));
        QTest::qWait(1000);
        // The tag counts: the chime, and then nothing is near enough to tick for.
        QCOMPARE(game.command("collect tag 0"), std::string("ok"));
        // Only sounds that start after this moment are searched for the chime.
        const double collected = now();
        QTest::qWait(1500);
        const double stopped = now();
        // The recording is aligned to `stopped`, so a sound's start can be compared directly with
        // the phase times.
        const std::vector<FoundSound> sounds =
            findSoundsEndingAt(pulse.stopRecording(), PulseServer::rate, stopped);
        QVERIFY2(!sounds.empty(), "nothing was heard");

        for (const Phase &phase : phases) {
            // The expected interval and pitch come from the same CueRule that velmap uses, with
            // the default range, so these checks follow the rule rather than fixed numbers.
            const CueRule::Cue rule = CueRule::forDistance(phase.distance, CueRule::defaultRange);
            const Heard heard = ticksFor(sounds, phase.from, phase.to, rule.pitchHz);
            qInfo("%.0f units away: %zu ticks, every %.4f s (the rule: %.4f s), at %.1f Hz (the "
                  "rule: %.1f Hz)",
                  double(phase.distance), heard.ticks, heard.spacing, rule.intervalSeconds,
                  heard.pitch, rule.pitchHz);
            // The limits are at least three ticks, the median spacing within 10 ms of the rule,
            // and the median pitch within 5 Hz.
            QVERIFY2(heard.ticks >= 3, qPrintable(describe(sounds)));
            QVERIFY2(std::abs(heard.spacing - rule.intervalSeconds) < 0.01,
                     qPrintable(describe(sounds)));
            QVERIFY2(std::abs(heard.pitch - rule.pitchHz) < 5.0, qPrintable(describe(sounds)));
        }
        // This checks every found sound, not only those at a tick pitch, so a chime or a stray
        // tone inside the beyond span also fails.
        for (const FoundSound &sound : sounds) {
            QVERIFY2(sound.start < beyondFrom || sound.start > beyondTo,
                     qPrintable("a sound beyond the range: " + describe(sounds)));
        }

        // After the collect, sounds near the 20-unit tick pitch are excluded, so that a tick
        // cannot pass for a chime note that happens to be close to it.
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
        // copy_if keeps the recording's order, so this requires exactly two notes, with the low
        // note first and the high note second.
        QVERIFY2(after.size() == 2, qPrintable(describe(sounds)));
        QVERIFY2(std::abs(after[0].pitchHz - sound::CueSynth::chimeLowHz) < 10,
                 qPrintable(describe(after)));
        QVERIFY2(std::abs(after[1].pitchHz - sound::CueSynth::chimeHighHz) < 10,
                 qPrintable(describe(after)));
    }

    // The map's X server stops where it stands (SIGSTOP), as a hung display: the window may
    // freeze, the sound goes on ticking for the item CJ stands beside.
    void ticksGoOnWhileTheXServerIsStopped()
    {
        PulseServer pulse;
        QVERIFY2(pulse.ready(), qPrintable(pulse.log()));
        PrivateXServer x;
        QVERIFY(x.start());
        // The game, velmap and the test's look-ups by title on that server alone.
        const QByteArray display = qgetenv("DISPLAY");
        // StandinProcess and the test's window look-ups read DISPLAY, so they are pointed at the
        // private server. The guard `back` restores DISPLAY after `stop` has run, because scope
        // guards run in reverse order.
        qputenv("DISPLAY", QByteArray::fromStdString(x.display()));
        auto back = qScopeGuard([&] { qputenv("DISPLAY", display); });
        StandinProcess game;
        QVERIFY(game.ready());
        QCOMPARE(game.command(moveTo(20)), std::string("ok"));
        QProcessEnvironment env = pulse.env();
        env.insert("DISPLAY", QString::fromStdString(x.display()));
        QProcess velmap;
        QVERIFY(start(velmap, m_folder.path(), env, {"--sound"}));
        auto stop = qScopeGuard([&] {
            // Thaws before killing, so the private X server is never left stopped when the test
            // ends early.
            x.thaw();
            velmap.kill();
            velmap.waitForFinished();
        });
        const qulonglong window = waitForWindow(velmap.processId(), "");
        QVERIFY(window != 0);
        QCOMPARE(waitForTitle(window, "GTA:SA found: 1.0 US"), QString("GTA:SA found: 1.0 US"));

        QVERIFY(pulse.startRecording());
        QElapsedTimer clock;
        clock.start();
        const auto now = [&clock] { return double(clock.elapsed()) / 1000.0; };
        QTest::qWait(1500);
        const double playingTo = now();
        // frozenFrom adds 0.5 s after the freeze, so ticks played just before the stop are not
        // counted as ticks heard while it lasts.
        x.freeze();
        const double frozenFrom = now() + 0.5;
        QTest::qWait(3500);
        const double frozenTo = now();
        x.thaw();
        QTest::qWait(500);
        const double stopped = now();
        const std::vector<FoundSound> sounds =
            findSoundsEndingAt(pulse.stopRecording(), PulseServer::rate, stopped);

        const CueRule::Cue rule = CueRule::forDistance(20, CueRule::defaultRange);
        // The 0.3 s start skips the first moment of the recording.
        const Heard before = ticksFor(sounds, 0.3, playingTo, rule.pitchHz);
        const Heard frozen = ticksFor(sounds, frozenFrom, frozenTo, rule.pitchHz);
        // The number of whole intervals in the frozen span. For example, a 3.0 s span with a 0.25
        // s interval gives 12, and the check below accepts 11 or more, allowing one tick lost at
        // the span's edges.
        const auto expected = std::size_t((frozenTo - frozenFrom) / rule.intervalSeconds);
        qInfo("before the stop: %zu ticks; while the X server is stopped: %zu ticks in %.1f s "
              "(the rule: one every %.3f s, %zu)",
              before.ticks, frozen.ticks, frozenTo - frozenFrom, rule.intervalSeconds, expected);
        QVERIFY2(before.ticks >= 3, qPrintable(describe(sounds)));
        QVERIFY2(frozen.ticks + 1 >= expected, qPrintable(describe(sounds)));
        QVERIFY2(std::abs(frozen.spacing - rule.intervalSeconds) < 0.01,
                 qPrintable(describe(sounds)));
        // Thawed, the map answers again.
        QCOMPARE(waitForTitle(window, "GTA:SA found: 1.0 US"), QString("GTA:SA found: 1.0 US"));
        // After the thaw the map must both retitle its window and still be running.
        QVERIFY(velmap.state() == QProcess::Running);
    }

    // Both channels recorded while the stand-in turns the camera: the tag lies west of CJ, 50
    // units off, and each view puts it somewhere else around him.
    void theTicksSayWhereFromTheCamera()
    {
        PulseServer pulse;
        QVERIFY2(pulse.ready(), qPrintable(pulse.log()));
        StandinProcess game;
        QVERIFY(game.ready());
        QCOMPARE(game.command(moveTo(50)), std::string("ok"));
        // theta below is normalised(270 - view), so view 270 puts the tag straight ahead, at theta
        // 0.
        QCOMPARE(game.command("view 270"), std::string("ok"));
        QProcess velmap;
        // With --no-window there is no title to wait for, so the first output on stdout serves as
        // the sign that velmap is up.
        QVERIFY(start(velmap, m_folder.path(), pulse.env(), {"--sound", "--no-window"}));
        auto stop = qScopeGuard([&] {
            velmap.kill();
            velmap.waitForFinished();
        });
        QVERIFY(velmap.waitForReadyRead(10000));
        // Two channels, so the left and right levels can be compared.
        QVERIFY(pulse.startRecording(2));
        QElapsedTimer clock;
        clock.start();
        const auto now = [&clock] { return double(clock.elapsed()) / 1000.0; };
        struct Phase
        {
            const char *name;
            double view;
            double from = 0, to = 0;
        };
        // View 180 gives theta 90, which the checks take as right because theta > 0. View 0 is the
        // left case and view 90 gives 180, behind. The last two phases give small angles to the
        // right.
        Phase phases[] = {{"ahead", 270}, {"90 degrees right", 180}, {"90 degrees left", 0},
                          {"behind", 90}, {"10 degrees right", 260}, {"20 degrees right", 250}};
        // The recorder joins the sink a moment late.
        QTest::qWait(1000);
        for (Phase &phase : phases) {
            QCOMPARE(game.command("view " + std::to_string(phase.view)), std::string("ok"));
            // The next look, the next write, the glide and what the device still held; at the
            // end, the recorder's last moment, which may be missing from the recording.
            phase.from = now() + 0.6;
            QTest::qWait(2800);
            phase.to = now() - 0.3;
        }
        const double stopped = now();
        const std::vector<std::int16_t> frames = pulse.stopRecording();
        QVERIFY2(!frames.empty(), "nothing was heard");

        const CueRule::Cue rule = CueRule::forDistance(50, CueRule::defaultRange);
        const hunt::CueDirection direction;
        for (const Phase &phase : phases) {
            // The expected pitch is the distance rule's pitch scaled by the direction's pitch
            // factor, and the ticks are searched for at that scaled pitch.
            const double theta = hunt::CueDirection::normalised(270 - phase.view);
            const hunt::CueDirection::Direction expected = direction.forAngle(theta);
            const double pitch = rule.pitchHz * expected.pitchFactor();
            const std::vector<StereoTick> ticks =
                stereoTicks(frames, stopped, phase.from, phase.to, pitch);
            const double heardPitch = medianOf(ticks, [](const StereoTick &t) { return t.pitch; });
            const double leftDb = medianOf(ticks, [](const StereoTick &t) { return t.leftDb; });
            const double rightDb = medianOf(ticks, [](const StereoTick &t) { return t.rightDb; });
            const double octave =
                medianOf(ticks, [](const StereoTick &t) { return t.octaveShare; });
            qInfo("%s (%.0f degrees): %zu ticks at %.1f Hz (the rule: %.1f Hz), left %.1f dB, "
                  "right %.1f dB (the rule: %+.1f dB right over left), octave %.3f of the "
                  "fundamental (the rule: %.2f)",
                  phase.name, theta, ticks.size(), heardPitch, pitch, leftDb, rightDb,
                  20 * std::log10(std::max(expected.right, 1e-9) / std::max(expected.left, 1e-9)),
                  octave, expected.onCourse ? 0.25 : 0.0);
            QVERIFY2(ticks.size() >= 3, phase.name);
            QVERIFY2(std::abs(heardPitch - pitch) < 5.0, phase.name);
            // At a hard side, the near channel must be at least 15 dB above the far one. Straight
            // ahead or behind, the two channels must agree within 1 dB; other angles are checked
            // only for pitch and octave.
            if (std::abs(theta) == 90.0) {
                const double nearSide = theta > 0 ? rightDb : leftDb;
                const double farSide = theta > 0 ? leftDb : rightDb;
                QVERIFY2(nearSide >= farSide + 15.0, phase.name);
            } else if (theta == 0.0 || theta == 180.0) {
                QVERIFY2(std::abs(leftDb - rightDb) <= 1.0, phase.name);
            }
            // A quarter in energy is half in amplitude; the window around each tick takes a
            // little of either, so a decibel's leeway.
            if (expected.onCourse)
                QVERIFY2(octave >= 0.25 * std::pow(10.0, -0.1), phase.name);
            else
                QVERIFY2(octave < 0.02, phase.name);
        }
    }

    // Without the camera's view the sound plays centred, as before, and the title says why once.
    void noViewIsSaidOnceAndTheSoundCentred()
    {
        PulseServer pulse;
        QVERIFY2(pulse.ready(), qPrintable(pulse.log()));
        StandinProcess game;
        QVERIFY(game.ready());
        QCOMPARE(game.command(moveTo(50)), std::string("ok"));
        // The title awaited below shows that velmap cannot read the camera after this view
        // command.
        QCOMPARE(game.command("view 0 0 -1"), std::string("ok"));
        QProcess velmap;
        QVERIFY(start(velmap, m_folder.path(), pulse.env(), {"--sound"}));
        auto stop = qScopeGuard([&] {
            velmap.kill();
            velmap.waitForFinished();
        });
        const qulonglong window = waitForWindow(velmap.processId(), "");
        QVERIFY(window != 0);
        const QString told("proximity sound: no direction (camera not read)");
        QCOMPARE(waitForTitle(window, told), told);
        QVERIFY(pulse.startRecording(2));
        QTest::qWait(2500);
        const std::vector<std::int16_t> frames = pulse.stopRecording();
        const CueRule::Cue rule = CueRule::forDistance(50, CueRule::defaultRange);
        // An end time of 0 with limits of ±1e9 takes every tick in the recording, whatever its
        // time.
        const std::vector<StereoTick> ticks = stereoTicks(frames, 0, -1e9, 1e9, rule.pitchHz);
        QVERIFY(ticks.size() >= 3);
        const double leftDb = medianOf(ticks, [](const StereoTick &t) { return t.leftDb; });
        const double rightDb = medianOf(ticks, [](const StereoTick &t) { return t.rightDb; });
        QVERIFY2(std::abs(leftDb - rightDb) <= 1.0, qPrintable(QString::number(leftDb - rightDb)));
        QVERIFY(medianOf(ticks, [](const StereoTick &t) { return t.octaveShare; }) < 0.02);
        // Once: a title of the map's own stays.
        MapWindow(window).keys("3");
        QCOMPARE(waitForTitle(window, "snapshots invisible"), QString("snapshots invisible"));
        QTest::qWait(1500);
        QCOMPARE(windowName(window), QString("snapshots invisible"));
    }

    // In a cutscene the cue says nothing, and it goes on after.
    void silentWhileTheGameIsNotPlayed()
    {
        PulseServer pulse;
        QVERIFY2(pulse.ready(), qPrintable(pulse.log()));
        StandinProcess game;
        QVERIFY(game.ready());
        QCOMPARE(game.command(moveTo(50)), std::string("ok"));
        QCOMPARE(game.command("view 270"), std::string("ok"));
        QProcess velmap;
        QVERIFY(start(velmap, m_folder.path(), pulse.env(), {"--sound", "--no-window"}));
        auto stop = qScopeGuard([&] {
            velmap.kill();
            velmap.waitForFinished();
        });
        QVERIFY(velmap.waitForReadyRead(10000));
        QVERIFY(pulse.startRecording());
        QElapsedTimer clock;
        clock.start();
        const auto now = [&clock] { return double(clock.elapsed()) / 1000.0; };
        const double pitch = CueRule::forDistance(50, CueRule::defaultRange).pitchHz;
        struct Phase
        {
            std::string command;
            bool sounds;
            double from = 0, to = 0;
        };
        // Each command is followed by a span that must either carry ticks (sounds = true) or stay
        // silent.
        Phase phases[] = {{"scene off", true},   {"scene on", false}, {"scene off", true},
                          {"pause user", false}, {"pause off", true}, {"menu on", false},
                          {"menu off", true}};
        for (Phase &phase : phases) {
            QCOMPARE(game.command(phase.command), std::string("ok"));
            // The margins of 0.7 s after the command and 0.4 s before the next one keep the change
            // itself out of each span.
            phase.from = now() + 0.7;
            QTest::qWait(2300);
            phase.to = now() - 0.4;
        }
        const double stopped = now();
        const auto sounds = findSoundsEndingAt(pulse.stopRecording(), PulseServer::rate, stopped);
        for (const Phase &phase : phases) {
            const std::size_t heard = ticksFor(sounds, phase.from, phase.to, pitch).ticks;
            // A sounding phase needs at least two ticks; a silent phase must have none at all.
            QVERIFY2(phase.sounds ? heard >= 2 : heard == 0,
                     qPrintable(QString::fromStdString(phase.command) + ": " + describe(sounds)));
        }
    }

    // The sound alone waits for a sound server that is not there yet, or went away, and plays
    // once it is back, saying each once.
    void soundAloneWaitsForTheSoundServer()
    {
        PulseServer pulse;
        QVERIFY2(pulse.ready(), qPrintable(pulse.log()));
        // The server stops before velmap starts, but pulse.env() still points at its address, so
        // velmap finds nothing there until pulse.start().
        pulse.stop();
        StandinProcess game;
        QVERIFY(game.ready());
        QCOMPARE(game.command(moveTo(50)), std::string("ok"));
        QProcess velmap;
        QProcessEnvironment env = pulse.env();
        env.insert("QT_QPA_PLATFORM", "xcb");
        velmap.setProcessEnvironment(env);
        velmap.setWorkingDirectory(m_folder.path());
        // Unlike start(), stdout and stderr are merged, so every message velmap prints can be read
        // with readLine.
        velmap.setProcessChannelMode(QProcess::MergedChannels);
        velmap.start(VELMAP_BINARY, {"--sound", "--no-window"});
        QVERIFY(velmap.waitForStarted());
        auto stop = qScopeGuard([&] {
            velmap.kill();
            velmap.waitForFinished();
        });
        // Collects every complete line that arrives during `ms` milliseconds and always waits the
        // full time. The wait is at least 1 ms, so the loop never passes zero to waitForReadyRead.
        const auto lines = [&velmap](int ms) {
            QStringList said;
            QDeadlineTimer deadline(ms);
            while (!deadline.hasExpired()) {
                velmap.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
                while (velmap.canReadLine())
                    said << QString::fromUtf8(velmap.readLine()).trimmed();
            }
            return said;
        };
        const QString waiting("velmap: proximity sound: no audio output (");
        const QString on("velmap: proximity sound on, no window.");
        const auto count = [](const QStringList &said, const QString &start) {
            return std::count_if(said.begin(), said.end(),
                                 [&](const QString &line) { return line.startsWith(start); });
        };
        // Two tries of the five-second round: said once, and still there.
        QStringList said = lines(6500);
        QCOMPARE(velmap.state(), QProcess::Running);
        QVERIFY2(count(said, waiting) == 1, qPrintable(said.join('\n')));
        QVERIFY2(said.first().endsWith("; trying again every 5 s"), qPrintable(said.join('\n')));
        QCOMPARE(count(said, on), 0);

        const double pitch = CueRule::forDistance(50, CueRule::defaultRange).pitchHz;
        // In each round the server comes back, "on" must be said once within 5.6 s, which is past
        // one retry, and ticks must be heard. The first round then stops the server and expects
        // the waiting line once more.
        for (int round = 0; round < 2; ++round) {
            QVERIFY2(pulse.start(), qPrintable(pulse.log()));
            said = lines(5600);
            QVERIFY2(count(said, on) == 1, qPrintable(said.join('\n')));
            QVERIFY(pulse.startRecording());
            QTest::qWait(2000);
            const auto heard = findSounds(pulse.stopRecording(), PulseServer::rate);
            // findSounds times are relative to the 2 s recording, so the span from 0 to 10 takes
            // all of it.
            QVERIFY2(ticksFor(heard, 0, 10, pitch).ticks >= 2, qPrintable(describe(heard)));
            if (round == 1)
                break;
            // The server goes away under the playing sound.
            pulse.stop();
            said = lines(2000);
            QCOMPARE(velmap.state(), QProcess::Running);
            QVERIFY2(count(said, waiting) == 1, qPrintable(said.join('\n')));
        }
    }

    void keyTurnsItOnAndOffAndNoServerIsSaid()
    {
        PulseServer pulse;
        QVERIFY2(pulse.ready(), qPrintable(pulse.log()));
        StandinProcess game;
        QVERIFY(game.ready());
        QCOMPARE(game.command(moveTo(50)), std::string("ok"));
        QProcess velmap;
        // No --sound here: the sound starts off and the b key turns it on and off.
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
        // Points PulseAudio at a socket that does not exist in the temporary folder, so this
        // second velmap has no audio output.
        env.insert("PULSE_SERVER", "unix:" + m_folder.path() + "/no-server-here");
        QVERIFY(start(silent, m_folder.path(), env, {"--sound"}));
        auto stopSilent = qScopeGuard([&] {
            silent.kill();
            silent.waitForFinished();
        });
        // Waits for a window whose title matches "proximity sound", which is the no-output message
        // checked below.
        const qulonglong quiet = waitForWindow(silent.processId(), "proximity sound");
        QVERIFY(quiet != 0);
        QVERIFY2(windowName(quiet).startsWith("proximity sound: no audio output ("),
                 qPrintable(windowName(quiet)));
        // The map's own titles still work after that message, as key 3 shows.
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
        // 200 units lies within a cue range of 300, so ticks are expected for a distance that the
        // default range may not cover.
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
        // No window may appear within 500 ms; 0 means none was found.
        QCOMPARE(waitForWindow(velmap.processId(), "", 500), 0ull);
        // The expected ticks use the same range of 300 that velmap was given.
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
