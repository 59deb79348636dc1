// The link's quick look between two refreshes, on a memory image: it follows CJ and the camera
// in one batch at the addresses the refresh found, keeps the items, holds CJ where a refresh
// holds him, and gives way to a refresh whenever the way to him has moved.

#include "gamelink/GameLayout.h"
#include "gamelink/GameLink.h"
#include "gamelink/MemoryImage.h"
#include "tools/scenario/Scenario.h"

#include <array>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <span>
#include <string>

using gamelink::AttachResult;
using gamelink::GameLink;
using gamelink::MapItem;
using gamelink::MemoryImage;
using gamelink::ReadRange;
using scenario::Scenario;
namespace L = gamelink::layout;

namespace {

// The image, with the provider's operations counted: what a look costs across processes is one
// system call per batch and per single read.
class CountingImage : public MemoryImage
{
public:
    AttachResult attach(std::u16string_view title) override
    {
        ++attaches;
        return MemoryImage::attach(title);
    }
    AttachResult reattach(std::u16string_view title) override
    {
        ++reattaches;
        return MemoryImage::attach(title);
    }
    bool read(std::uint32_t address, void *buffer, std::size_t size) override
    {
        if (!inBatch)
            ++operations;
        return MemoryImage::read(address, buffer, size);
    }
    void readBatch(std::span<ReadRange> ranges) override
    {
        ++operations;
        inBatch = true;
        MemoryImage::readBatch(ranges);
        inBatch = false;
    }
    void reset() { attaches = reattaches = operations = 0; }

    int attaches = 0;
    int reattaches = 0;
    int operations = 0;
    bool inBatch = false;
};

struct QuickGame
{
    explicit QuickGame(const Scenario &scenario = Scenario::basic())
    {
        auto owned = std::make_unique<CountingImage>();
        image = owned.get();
        block = owned->map(Scenario::base, Scenario::size);
        scenario.writeTo(block);
        link = std::make_unique<GameLink>(std::move(owned));
        image->reset();
    }
    std::array<float, 3> cj() const
    {
        const MapItem &item = link->items().front();
        return {item.x, item.y, item.z};
    }

    CountingImage *image = nullptr;
    std::span<std::uint8_t> block;
    std::unique_ptr<GameLink> link;
};

void expectAt(const std::array<float, 3> &actual, const std::array<float, 3> &expected)
{
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_NEAR(actual[axis], expected[axis], 1e-3f) << "axis " << axis;
}

TEST(QuickLook, FollowsHimAndTheCameraInOneBatchAndKeepsTheItems)
{
    QuickGame game;
    const std::vector<MapItem> items = game.link->items();
    const gamelink::GameSituation situation = game.link->situation();
    Scenario::setPlayer(game.block, 1600.0f, -900.0f, 25.0f);
    Scenario::setHeading(game.block, 90.0f);
    Scenario::setCameraForward(game.block, Scenario::bearing(180.0f));
    // A collectible found meanwhile waits for the next refresh.
    ASSERT_TRUE(Scenario::collect(game.block, items[1].kind, items[1].number));

    ASSERT_TRUE(game.link->refreshPlayer());
    EXPECT_EQ(game.image->operations, 1);
    EXPECT_EQ(game.image->attaches, 0);
    EXPECT_EQ(game.image->reattaches, 1);
    EXPECT_FALSE(game.image->isOpen());
    expectAt(game.cj(), {1600.0f, -900.0f, 25.0f});
    EXPECT_NEAR(game.link->situation().heading.value_or(-1), 90.0, 1e-3);
    EXPECT_NEAR(game.link->situation().view.value_or(-1), 180.0, 1e-3);
    EXPECT_EQ(game.link->situation().counts, situation.counts);
    EXPECT_EQ(game.link->situation().cities, situation.cities);
    ASSERT_EQ(game.link->items().size(), items.size());
    for (std::size_t i = 1; i < items.size(); ++i)
        EXPECT_EQ(game.link->items()[i], items[i]) << "item " << i;
    EXPECT_EQ(game.link->status(), gamelink::LinkStatus::Ok);

    ASSERT_TRUE(game.link->refresh());
    EXPECT_EQ(game.link->items().size(), items.size() - 1);
}

TEST(QuickLook, FollowsTheCarHeDrives)
{
    QuickGame game;
    Scenario::seat(game.block, 100.0f, 200.0f, 10.0f);
    ASSERT_TRUE(game.link->refresh());
    Scenario::seat(game.block, 180.0f, 260.0f, 11.0f);
    ASSERT_TRUE(game.link->refreshPlayer());
    expectAt(game.cj(), {180.0f, 260.0f, 11.0f});
}

struct HoldCase
{
    const char *name;
    std::function<void(std::span<std::uint8_t>)> enter;
};

class QuickLookHeld : public testing::TestWithParam<HoldCase>
{
};

// Indoors and in a cutscene the game moves him for its own ends; the quick look, like the
// refresh, keeps him where he was seen playing, and says why.
TEST_P(QuickLookHeld, KeepsHimWhereARefreshKeepsHim)
{
    QuickGame game;
    const std::array<float, 3> door = game.cj();
    GetParam().enter(game.block);
    Scenario::setPlayer(game.block, -1400.0f, -2700.0f, 1000.5f);
    ASSERT_TRUE(game.link->refreshPlayer());
    expectAt(game.cj(), door);
    EXPECT_FALSE(game.link->situation().playing());
    ASSERT_TRUE(game.link->refresh());
    expectAt(game.cj(), door);
}

const HoldCase holdCases[] = {
    {"Inside", [](std::span<std::uint8_t> b) { Scenario::setArea(b, 3); }},
    {"Cutscene", [](std::span<std::uint8_t> b) { Scenario::setSceneRunning(b, true); }},
};

INSTANTIATE_TEST_SUITE_P(Situations, QuickLookHeld, testing::ValuesIn(holdCases),
                         [](const auto &p) { return std::string(p.param.name); });

struct MovedCase
{
    const char *name;
    std::function<void(QuickGame &)> before; // the refresh the look would follow
    std::function<void(QuickGame &)> change;
    bool refreshed; // what the refresh after it returns
};

class QuickLookGivesWay : public testing::TestWithParam<MovedCase>
{
};

// Whatever moved the way to him, or took the game away, is for a refresh to follow: the quick
// look says no and changes nothing.
TEST_P(QuickLookGivesWay, WhenTheWayToHimMoved)
{
    QuickGame game;
    if (GetParam().before)
        GetParam().before(game);
    const std::vector<MapItem> items = game.link->items();
    const gamelink::GameSituation situation = game.link->situation();
    GetParam().change(game);
    game.image->reset();
    EXPECT_FALSE(game.link->refreshPlayer());
    EXPECT_LE(game.image->operations, 1);
    EXPECT_FALSE(game.image->isOpen());
    EXPECT_EQ(game.link->items(), items);
    EXPECT_EQ(game.link->situation(), situation);
    EXPECT_EQ(game.link->refresh(), GetParam().refreshed);
}

const MovedCase movedCases[] = {
    {"GotIntoACar", {}, [](QuickGame &g) { Scenario::seat(g.block, 100.0f, 200.0f, 10.0f); }, true},
    {"GotOutOfTheCar",
     [](QuickGame &g) {
         Scenario::seat(g.block, 100.0f, 200.0f, 10.0f);
         ASSERT_TRUE(g.link->refresh());
     },
     [](QuickGame &g) { Scenario::unseat(g.block); }, true},
    {"AnotherPed",
     {},
     [](QuickGame &g) {
         g.image->pokeValue<std::uint32_t>(L::playerPointer, Scenario::actorAddress);
     },
     true},
    {"PlayerPointerNull",
     {},
     [](QuickGame &g) { g.image->pokeValue<std::uint32_t>(L::playerPointer, 0u); },
     true},
    {"MatrixMoved",
     {},
     [](QuickGame &g) {
         g.image->pokeValue<std::uint32_t>(Scenario::playerAddress + L::playerMatrixOffset,
                                           Scenario::actorMatrixAddress);
     },
     true},
    {"MatrixUnreadable",
     {},
     [](QuickGame &g) { g.image->markUnreadable(Scenario::playerMatrixAddress, 4); },
     true},
    {"AnotherRelease",
     {},
     [](QuickGame &g) {
         g.image->pokeValue<std::uint32_t>(
             Scenario::signatureAddress(gamelink::GameRelease::V10US, 0x400000), 0u);
     },
     false},
    {"GameGone",
     {},
     [](QuickGame &g) { g.image->setAttachResult(AttachResult::NotRunning); },
     false},
    {"NoRefreshToFollow",
     [](QuickGame &g) {
         g.image->setAttachResult(AttachResult::NotRunning);
         ASSERT_FALSE(g.link->refresh());
     },
     [](QuickGame &g) { g.image->setAttachResult(AttachResult::Attached); }, true},
};

INSTANTIATE_TEST_SUITE_P(Changes, QuickLookGivesWay, testing::ValuesIn(movedCases),
                         [](const auto &p) { return std::string(p.param.name); });

} // namespace
