/*
 * Checks three things about the map's item list: which item a click on the map picks, how a widget
 * click turns back into map coordinates, and how the list is cut into runs of sprites to draw.
 * Each test builds a game link over a memory image made from one small scenario through
 * LinkFixture and works on link.items(), where the player comes first and the tag comes last. The
 * pick rows give a click in map units, a kind-set bit mask and the expected kind, with -1 for no
 * pick.
 */
#include "desktop/map/Picking.h"

#include "desktop/map/MapState.h"
#include "desktop/map/SpriteRuns.h"
#include "tests/desktop/LinkFixture.h"

#include <QTest>

using desktop::MapState;
using desktop::Picking;
using desktop::SpriteRuns;

namespace {

// World units (map units * 6000): the player and a tag at (600, 600), a snapshot at (1200, 1200),
// a horseshoe at (0, -600) and an oyster at (690, 600). Pickups are stored in eighths.
scenario::Scenario pickingScenario()
{
    // Dividing by 6000 puts the player and the tag at map (0.1, 0.1), the snapshot at (0.2, 0.2),
    // the horseshoe at (0, -0.1) and the oyster at (0.115, 0.1), since 5520 / 8 = 690.
    scenario::Scenario s;
    s.player = {600.0f, 600.0f, 0.0f};
    s.pickups = {{9600, 9600, 0, gamelink::layout::modelSnapshot, 3},
                 {0, -4800, 0, gamelink::layout::modelHorseshoe, 3},
                 {5520, 4800, 0, gamelink::layout::modelOyster, 3}};
    s.tags = {{600.0f, 600.0f, 0.0f, 0.0f, 0, false}};
    return s;
}

} // namespace

class PickingTest : public QObject
{
    Q_OBJECT

private slots:
    void pick_data()
    {
        QTest::addColumn<float>("clickX");
        QTest::addColumn<float>("clickY");
        QTest::addColumn<int>("flags");
        QTest::addColumn<int>("kind"); // -1: nothing picked
        // The click is 0.0149 off on each axis, so its straight-line distance is about 0.021, yet
        // the snapshot is still picked. Together with the next three rows, this shows the 0.015
        // limit is checked per axis, strictly below.
        QTest::newRow("0.0149 right and above") << 0.2f - 0.0149f << 0.2f - 0.0149f << 0x13f << 2;
        QTest::newRow("0.02 right") << 0.2f - 0.02f << 0.2f << 0x13f << -1;
        QTest::newRow("exactly the limit") << 0.015f << -0.1f << 0x13f << -1;
        QTest::newRow("just inside the limit") << 0.0149f << -0.1f << 0x13f << 3;
        // The player and the tag are both at distance 0 from the click, and the player wins
        // because it comes first in the list.
        QTest::newRow("tie goes to the player") << 0.1f << 0.1f << 0x13f << 0;
        // Bit k of the mask shows kind k: clearing bit 0 hides the player, so the tag at the same
        // spot is picked.
        QTest::newRow("hidden player passed over") << 0.1f << 0.1f << 0x13e << 1;
        // The oyster is 0.003 from the click, against the player's 0.012, so the oyster is picked.
        QTest::newRow("nearest wins") << 0.112f << 0.1f << 0x13f << 4;
        QTest::newRow("hidden nearer item passed over") << 0.112f << 0.1f << (0x13f & ~0x10) << 0;
        QTest::newRow("hidden, nothing else near") << 0.19f << 0.19f << (0x13f & ~0x4) << -1;
    }
    void pick()
    {
        QFETCH(float, clickX);
        QFETCH(float, clickY);
        QFETCH(int, flags);
        QFETCH(int, kind);
        LinkFixture fixture(pickingScenario());
        gamelink::GameLink link(std::move(fixture.memory));
        // One player, three pickups and one tag make five items.
        QCOMPARE(link.items().size(), 5u);
        const auto picked = Picking::pick(
            link.items(), gamelink::KindSet::fromBits(std::uint32_t(flags)), {clickX, clickY});
        QCOMPARE(picked ? static_cast<int>(picked->kind) : -1, kind);
    }

    void clickToMapInvertsTheView()
    {
        desktop::HuntChoices choices;
        MapState state(512, choices);
        // In the 512-pixel square, 256 pixels span 0.25 map units, and y grows upward. The centre
        // is (0.2, 0.1), so the top-left corner is (0.2 - 0.25, 0.1 + 0.25) = (-0.05, 0.35).
        state.view().setView(-0.2f, 0.1f, 0.5f);
        const auto centre = Picking::clickToMap(state, {256, 256});
        QCOMPARE(centre.x, 0.2f);
        QCOMPARE(centre.y, 0.1f);
        const auto corner = Picking::clickToMap(state, {0, 0});
        QCOMPARE(corner.x, -0.05f);
        QCOMPARE(corner.y, 0.35f);
    }

    void runsFollowTheList()
    {
        LinkFixture fixture(pickingScenario());
        gamelink::GameLink link(std::move(fixture.memory));
        using Run = SpriteRuns::Run;
        using K = gamelink::ItemKind;
        using gamelink::KindSet;
        QCOMPARE(SpriteRuns::visible(link.items(), KindSet::all()),
                 (std::vector<Run>{{K::CJ, 0, 1},
                                   {K::Snapshot, 1, 2},
                                   {K::Horseshoe, 2, 3},
                                   {K::Oyster, 3, 4},
                                   {K::Tag, 4, 5}}));
        // Filtering keeps each item's index in the full list, so the runs skip indices 0, 1 and 3.
        QCOMPARE(SpriteRuns::visible(link.items(), KindSet::only(K::Tag).with(K::Horseshoe)),
                 (std::vector<Run>{{K::Horseshoe, 2, 3}, {K::Tag, 4, 5}}));
        // Mixed pickup kinds make separate runs; equal neighbours share one.
        std::vector<gamelink::MapItem> items(5);
        const K kinds[] = {K::Snapshot, K::Snapshot, K::Horseshoe, K::Snapshot, K::Snapshot};
        for (int i = 0; i < 5; ++i) {
            items[i].kind = kinds[i];
        }
        QCOMPARE(
            SpriteRuns::visible(items, KindSet::all()),
            (std::vector<Run>{{K::Snapshot, 0, 2}, {K::Horseshoe, 2, 3}, {K::Snapshot, 3, 5}}));
        // A locked item is drawn faint: a run of its own among its kind.
        items[4].locked = true;
        QCOMPARE(SpriteRuns::visible(items, KindSet::all()),
                 (std::vector<Run>{{K::Snapshot, 0, 2},
                                   {K::Horseshoe, 2, 3},
                                   {K::Snapshot, 3, 4},
                                   {K::Snapshot, 4, 5, true}}));
        // An empty list gives no runs, not one empty run.
        QVERIFY(SpriteRuns::visible({}, KindSet::all()).empty());
    }
};

QTEST_APPLESS_MAIN(PickingTest)
#include "PickingTest.moc"
