// The proximity sound's looks at a game held in memory: the direction it hands on, silence while
// CJ is not playing, how often it looks, and the title's word when the camera can't be read.

#include "desktop/cue/ProximityCue.h"

#include "gamelink/GameLink.h"
#include "gamelink/MemoryImage.h"
#include "session/GameSession.h"
#include "sound/SoundOutput.h"
#include "tools/scenario/Scenario.h"

#include <QSignalSpy>
#include <QTest>
#include <chrono>
#include <thread>

using scenario::Scenario;
using Sound = hunt::CueRule::Sound;

namespace {

// Takes what it is given at about the pace a device would.
class PacedOutput final : public sound::SoundOutput
{
public:
    std::string open() override { return {}; }
    std::string write(std::span<const std::int16_t> frames) override
    {
        std::this_thread::sleep_for(
            std::chrono::duration<double>(double(frames.size() / channels) / sampleRate));
        return {};
    }
    void close() override {}
};

// The basic world's tag 0 stands at (100/200/10); every place used here is nearest to it.
struct Game
{
    Game()
    {
        auto owned = std::make_unique<gamelink::MemoryImage>();
        block = owned->map(Scenario::base, Scenario::size);
        Scenario::basic().writeTo(block);
        link = std::make_unique<session::GameSession>(std::move(owned));
        clock = std::make_unique<desktop::SessionClock>(*link);
    }
    std::span<std::uint8_t> block;
    std::unique_ptr<session::GameSession> link;
    std::unique_ptr<desktop::SessionClock> clock;
};

} // namespace

class ProximityCueTest : public QObject
{
    Q_OBJECT

private slots:
    void theDirectionFromTheView()
    {
        Game game;
        desktop::ProximityCue cue(
            *game.clock, [] { return gamelink::KindSet::collectibles(); },
            std::make_unique<PacedOutput>());
        Scenario::setPlayer(game.block, 150, 200, 10); // the tag lies west
        struct Case
        {
            float view;
            double angle;
            bool behind, onCourse;
        };
        const Case cases[] = {
            {270, 0, false, true},  {260, 10, false, true}, {180, 90, false, false},
            {0, -90, false, false}, {90, 180, true, false},
        };
        QCOMPARE(cue.setOn(true), QString());
        for (const Case &c : cases) {
            Scenario::setCameraForward(game.block, Scenario::bearing(c.view));
            cue.look();
            const auto &d = cue.lastDirection();
            QVERIFY(d.angle.has_value());
            QVERIFY2(std::abs(*d.angle - c.angle) < 0.01, qPrintable(QString::number(*d.angle)));
            QCOMPARE(d.behind, c.behind);
            QCOMPARE(d.onCourse, c.onCourse);
            QCOMPARE(cue.lastStep().cue.sound, Sound::Ticks);
        }
        // A wider on-axis angle takes 20 degrees in.
        cue.setOnAxis(25);
        Scenario::setCameraForward(game.block, Scenario::bearing(250));
        cue.look();
        QVERIFY(cue.lastDirection().onCourse);
    }

    // Silent and slow while CJ is not playing or far from everything; quick while the target is
    // in reach.
    void silenceAndTheLooksPace()
    {
        Game game;
        desktop::ProximityCue cue(
            *game.clock, [] { return gamelink::KindSet::collectibles(); },
            std::make_unique<PacedOutput>());
        QCOMPARE(cue.setOn(true), QString());
        const int quick = desktop::ProximityCue::intervalMs;
        const int rest = desktop::ProximityCue::restIntervalMs;
        struct Case
        {
            const char *name;
            float distance; // east of the tag
            std::function<void(std::span<std::uint8_t>)> situation;
            Sound sound;
            int nextMs;
        };
        const auto none = [](std::span<std::uint8_t>) {};
        const Case cases[] = {
            {"near", 50, none, Sound::Ticks, quick},
            {"just beyond the range", 180, none, Sound::Silent, quick},
            {"far off", 2000, none, Sound::Silent, rest},
            {"paused", 50, [](auto b) { Scenario::setPause(b, true, false); }, Sound::Silent, rest},
            {"in the menu", 50, [](auto b) { Scenario::setMenu(b, true); }, Sound::Silent, rest},
            {"in a cutscene", 50, [](auto b) { Scenario::setSceneRunning(b, true); }, Sound::Silent,
             rest},
            {"inside", 50, [](auto b) { Scenario::setArea(b, 3); }, Sound::Silent, rest},
            {"playing again", 50, none, Sound::Ticks, quick},
        };
        for (const Case &c : cases) {
            Scenario::setPause(game.block, false, false);
            Scenario::setMenu(game.block, false);
            Scenario::setSceneRunning(game.block, false);
            Scenario::setArea(game.block, 0);
            Scenario::setPlayer(game.block, 100 + c.distance, 200, 10);
            c.situation(game.block);
            cue.look();
            QVERIFY2(cue.lastStep().cue.sound == c.sound, c.name);
            QVERIFY2(cue.nextLookMs() == c.nextMs, c.name);
        }
    }

    void noViewIsToldOnce()
    {
        Game game;
        desktop::ProximityCue cue(
            *game.clock, [] { return gamelink::KindSet::collectibles(); },
            std::make_unique<PacedOutput>());
        QSignalSpy told(&cue, &desktop::ProximityCue::directionUnknown);
        Scenario::setPlayer(game.block, 150, 200, 10);
        Scenario::setCameraForward(game.block, {0, 0, -1});
        QCOMPARE(cue.setOn(true), QString()); // its first look
        for (int i = 2; i < desktop::ProximityCue::blindLooksBeforeNotice; ++i)
            cue.look();
        QCOMPARE(told.count(), 0);
        QCOMPARE(cue.lastDirection(), hunt::CueDirection::Direction{});
        for (int i = 0; i < 30; ++i)
            cue.look();
        QCOMPARE(told.count(), 1);
        QCOMPARE(told.first().first().toString(),
                 QString("proximity sound: no direction (camera not read)"));
        // Silent looks without a view say nothing: nobody hears a sound without a direction.
        cue.setOn(false);
        Scenario::setPlayer(game.block, 2000, 200, 10);
        QCOMPARE(cue.setOn(true), QString());
        for (int i = 0; i < 30; ++i)
            cue.look();
        QCOMPARE(told.count(), 1);
        // Turned on again, it is told once again when it sounds.
        Scenario::setPlayer(game.block, 150, 200, 10);
        for (int i = 0; i < 30; ++i)
            cue.look();
        QCOMPARE(told.count(), 2);
    }
};

QTEST_GUILESS_MAIN(ProximityCueTest)
#include "ProximityCueTest.moc"
