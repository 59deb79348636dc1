// When live view redraws beside a game: only when the picture would change. On a game link over
// a memory image; no window.

#include "desktop/map/ShownScene.h"

#include "desktop/map/MapState.h"
#include "gamelink/GameLink.h"
#include "gamelink/ItemKind.h"
#include "session/GameSession.h"
#include "tests/desktop/LinkFixture.h"

#include <QTest>
#include <functional>
#include <span>

using desktop::MapState;
using desktop::ShownScene;

// QTest can carry each row's change as a column value and fetch it with QFETCH only once this
// std::function type is declared as a metatype.
Q_DECLARE_METATYPE(std::function<void(LinkFixture &, MapState &, session::GameSession &)>)

class ShownSceneTest : public QObject
{
    Q_OBJECT

private slots:
    // Each row applies one change to the game memory, the view or the hunter's choices, and says
    // whether the scene shown after it differs from the one drawn before.
    void changes_data()
    {
        QTest::addColumn<std::function<void(LinkFixture &, MapState &, session::GameSession &)>>(
            "change");
        QTest::addColumn<bool>("redraw");
        using Change = std::function<void(LinkFixture &, MapState &, session::GameSession &)>;
        // A pixel at scale 1 in a 512-pixel window is 6000 / 512 = 11.7 world units.
        QTest::newRow("nothing") << Change([](LinkFixture &, MapState &, session::GameSession &) {})
                                 << false;
        // Starting from the x of 1500 that the other rows keep, 5 units is less than one 11.7-unit
        // pixel, so nothing redraws. The next row's 12 units passes a pixel, so it redraws.
        QTest::newRow("player under a pixel")
            << Change([](LinkFixture &f, MapState &, session::GameSession &) {
                   f.movePlayer(1505.0f, -1000.0f, 20.0f);
               })
            << false;
        QTest::newRow("player a pixel on")
            << Change([](LinkFixture &f, MapState &, session::GameSession &) {
                   f.movePlayer(1512.0f, -1000.0f, 20.0f);
               })
            << true;
        // Only the height changes here, and height is not part of the picture.
        QTest::newRow("player only higher")
            << Change([](LinkFixture &f, MapState &, session::GameSession &) {
                   f.movePlayer(1500.0f, -1000.0f, 90.0f);
               })
            << false;
        QTest::newRow("a tag collected")
            << Change([](LinkFixture &f, MapState &, session::GameSession &) {
                   // The whole scenario block is read out of the image, tag 0 is marked collected
                   // in it, and the block is written back, so the next refresh reads a collected
                   // tag.
                   std::vector<std::uint8_t> block(scenario::Scenario::size);
                   f.image->peek(scenario::Scenario::base, block.data(), block.size());
                   // If collect changes nothing, the row fails here instead of passing or failing
                   // for the wrong reason later.
                   QVERIFY(scenario::Scenario::collect(block, gamelink::ItemKind::Tag, 0));
                   f.image->poke(scenario::Scenario::base, block.data(), block.size());
               })
            << true;
        QTest::newRow("trail grew")
            << Change([](LinkFixture &, MapState &, session::GameSession &game) {
                   // This refresh happens inside the change and must add one trail point, so the
                   // later refresh compares a longer trail against the drawn one.
                   QCOMPARE(game.refresh(true).change.trail.added, 1u);
               })
            << true;
        QTest::newRow("game gone")
            << Change([](LinkFixture &f, MapState &, session::GameSession &) {
                   // The link is told the game is not running, so the next refresh sees no game.
                   f.image->setAttachResult(gamelink::AttachResult::NotRunning);
               })
            << true;
        // The game's situation, as its setters change it.
        using Block = std::span<std::uint8_t>;
        // This wraps a setter on the raw scenario block into a change that applies it through the
        // fixture's edit.
        const auto situation = [](std::function<void(Block)> set) {
            return Change(
                [set](LinkFixture &f, MapState &, session::GameSession &) { f.edit(set); });
        };
        QTest::newRow("CJ went inside")
            << situation([](Block b) { scenario::Scenario::setArea(b, 3); }) << true;
        QTest::newRow("game paused")
            << situation([](Block b) { scenario::Scenario::setPause(b, true, false); }) << true;
        QTest::newRow("menu opened")
            << situation([](Block b) { scenario::Scenario::setMenu(b, true); }) << true;
        QTest::newRow("camera turned") << situation([](Block b) {
            scenario::Scenario::setCameraForward(b, scenario::Scenario::bearing(30.0f));
        }) << true;
        // A turn of 0.3 degrees stays under a degree and draws nothing, while the 30-degree row
        // above does redraw.
        QTest::newRow("camera swayed under a degree") << situation([](Block b) {
            scenario::Scenario::setCameraForward(b, scenario::Scenario::bearing(0.3f));
        }) << false;
        QTest::newRow("CJ turned")
            << situation([](Block b) { scenario::Scenario::setHeading(b, 90.0f); }) << true;
        QTest::newRow("a city opened") << situation([](Block b) {
            scenario::Scenario::setStat(b, gamelink::layout::statCityUnlocked, 0);
        }) << true;
        QTest::newRow("view zoomed")
            << Change([](LinkFixture &, MapState &state, session::GameSession &) {
                   state.view().step(desktop::View::Step::ZoomIn);
               })
            << true;
        // The hunter's choices, as any face changes them: those drawn, and the sound, which is
        // not.
        const auto choice = [](std::function<void(desktop::HuntChoices &)> set) {
            // The setter works on state.choices(), the HuntChoices that MapState was built around,
            // so the scene built from that state sees the change.
            return Change([set](LinkFixture &, MapState &state, session::GameSession &) {
                set(state.choices());
            });
        };
        QTest::newRow("a kind hidden") << choice([](desktop::HuntChoices &c) {
            c.setKinds(gamelink::KindSet::all().without(gamelink::ItemKind::Tag));
        }) << true;
        QTest::newRow("route on") << choice([](desktop::HuntChoices &c) { c.setRouteOn(true); })
                                  << true;
        QTest::newRow("following")
            << choice([](desktop::HuntChoices &c) { c.setFollowing(true); }) << true;
        QTest::newRow("live view")
            << choice([](desktop::HuntChoices &c) { c.setLiveView(true); }) << true;
        // Sound is a choice too, but it is not drawn, so turning it on needs no redraw.
        QTest::newRow("sound on") << choice([](desktop::HuntChoices &c) { c.setSound(true); })
                                  << false;
    }
    void changes()
    {
        QFETCH(std::function<void(LinkFixture &, MapState &, session::GameSession &)>, change);
        LinkFixture fixture;
        // The image pointer is saved and put back after the memory moves into the session, so the
        // rows can still peek, poke and set attach results on the image the session reads.
        auto *image = fixture.image;
        session::GameSession game(std::move(fixture.memory));
        fixture.image = image;
        desktop::HuntChoices choices;
        MapState state(512, choices);
        // This first scene stands for the picture on screen.
        const ShownScene drawn = ShownScene::of(*game.refresh(false).snapshot, state);
        // A second refresh with nothing changed must match the first, so any difference found
        // after the change comes from the change itself.
        QVERIFY(ShownScene::of(*game.refresh(false).snapshot, state).differsFrom(drawn) == false);
        change(fixture, state, game);
        QTEST(ShownScene::of(*game.refresh(false).snapshot, state).differsFrom(drawn), "redraw");
        // Nothing drawn yet: always.
        QVERIFY(ShownScene::of(*game.snapshot(), state).differsFrom(ShownScene()));
    }
};

// No widget is made, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(ShownSceneTest)
#include "ShownSceneTest.moc"
