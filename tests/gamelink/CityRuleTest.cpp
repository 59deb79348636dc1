// The game's rule for cities the story has not opened: its own point-in-outline test against a
// table of places, where a reading that stops at the first crossing would differ, and at the
// outlines' vertices, where the game counts a touched vertex once for each of its two edges.

#include "gamelink/CityRule.h"

#include "gamelink/GameLayout.h"
#include "gamelink/MemoryImage.h"
#include "tools/scenario/Scenario.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>

using gamelink::CityRule;
namespace L = gamelink::layout;

namespace {

// Whether the segment from the point to far east meets any edge at all: what a reading that
// returns at the first crossing takes for "inside".
bool meetsAnyEdge(std::span<const CityRule::Vertex> outline, double x, double y)
{
    for (std::size_t k = 0; k < outline.size(); ++k) {
        const auto &a = outline[k];
        const auto &b = outline[(k + 1) % outline.size()];
        const double low = std::min(a.y, b.y), high = std::max(a.y, b.y);
        if (y < low || y > high)
            continue;
        if (a.y == b.y) {
            if (std::max(a.x, b.x) >= x)
                return true;
            continue;
        }
        if (a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y) >= x)
            return true;
    }
    return false;
}

struct Place
{
    const char *name;
    float x, y; // world units
    bool lasVenturas;
    bool sanFierro;
    bool firstCrossingDiffers; // a first-crossing reading of Las Venturas would say inside
};

const Place places[] = {
    // San Fierro north of y = 535 crosses Las Venturas' south edge and its east edge: twice,
    // so outside it, where a first-crossing reading closes it with Las Venturas.
    {"SanFierroDowntown", -2000.0f, 1000.0f, false, true, true},
    {"SanFierroDocks", -1800.0f, 600.0f, false, true, true},
    {"SanFierroSouth", -2000.0f, 0.0f, false, true, false},
    {"LosSantos", 1500.0f, -1500.0f, false, false, false},
    {"RedCountyEastOfLosSantos", 2500.0f, 300.0f, false, false, false},
    {"LasVenturasStrip", 2000.0f, 1500.0f, true, false, false},
    {"TierraRobadaNorthWest", -2500.0f, 2600.0f, true, false, false},
    // The south edge dips to y = 490 at x = -128: just north of it is Bone County's edge.
    {"NorthOfTheSouthEdge", 0.0f, 520.0f, true, false, false},
    {"JustAboveTheLowestVertex", -128.0f, 490.5f, true, false, false},
    {"JustBelowTheLowestVertex", -128.0f, 489.5f, false, false, false},
    // Level with the vertex (1759, 576), whose edges run on down and on up: the game counts it
    // once for each edge, and with the east edge that is odd: inside, by the game's own answer.
    {"LevelWithAVertexWest", 1000.0f, 576.0f, true, false, false},
    {"HalfAUnitAboveThatVertex", 1000.0f, 576.5f, false, false, true},
    {"HalfAUnitBelowThatVertex", 1000.0f, 575.5f, false, false, true},
    // San Fierro's corner (-487, -372), with both its edges below: touched twice, rightly out.
    {"LevelWithSanFierrosCorner", -600.0f, -372.0f, false, false, false},
    {"SouthOfSanFierrosCorner", -600.0f, -390.0f, false, true, false},
};

class CityOutlines : public testing::TestWithParam<Place>
{
};

TEST_P(CityOutlines, CountEveryEdgeTheRayMeets)
{
    const Place &p = GetParam();
    EXPECT_EQ(CityRule::withinOutline(CityRule::lasVenturas(), p.x, p.y), p.lasVenturas);
    EXPECT_EQ(CityRule::withinOutline(CityRule::sanFierro(), p.x, p.y), p.sanFierro);
    // The table holds the places where the two readings part.
    EXPECT_EQ(meetsAnyEdge(CityRule::lasVenturas(), p.x, p.y) != p.lasVenturas,
              p.firstCrossingDiffers);
}

INSTANTIATE_TEST_SUITE_P(Places, CityOutlines, testing::ValuesIn(places),
                         [](const auto &p) { return std::string(p.param.name); });

TEST(CityRule, TheStatOpensSanFierroFirstAndLasVenturasAtTwo)
{
    struct Case
    {
        std::int32_t cities;
        bool sanFierro;
        bool lasVenturas;
    };
    for (const Case c : {Case{-1, true, true}, Case{0, true, true}, Case{1, false, true},
                         Case{2, false, false}, Case{3, false, false}}) {
        SCOPED_TRACE(c.cities);
        EXPECT_EQ(CityRule::forbidden(c.cities, -2000.0f, 1000.0f, 30.0f), c.sanFierro);
        EXPECT_EQ(CityRule::forbidden(c.cities, 2000.0f, 1500.0f, 10.0f), c.lasVenturas);
        EXPECT_FALSE(CityRule::forbidden(c.cities, 1500.0f, -1500.0f, 10.0f));
        // Up where the interiors are, the game gives no stars.
        EXPECT_FALSE(CityRule::forbidden(c.cities, 2000.0f, 1500.0f, 1000.0f));
    }
}

TEST(CityRule, TheStandInsHoldTheOutlinesWhereTheExecutableDoes)
{
    gamelink::MemoryImage image;
    scenario::Scenario::basic().writeTo(image);
    struct Outline
    {
        std::uint32_t address;
        std::uint32_t vertices;
        std::span<const CityRule::Vertex> rule;
    };
    for (const Outline &o : {Outline{L::lasVenturasOutline, 10, CityRule::lasVenturas()},
                             Outline{L::sanFierroOutline, 9, CityRule::sanFierro()}}) {
        ASSERT_EQ(o.rule.size(), o.vertices);
        for (std::uint32_t k = 0; k < o.vertices; ++k) {
            const std::uint32_t at = o.address + k * L::vectorSize;
            EXPECT_EQ(image.peekValue<float>(at), o.rule[k].x) << k;
            EXPECT_EQ(image.peekValue<float>(at + 4), o.rule[k].y) << k;
            EXPECT_EQ(image.peekValue<float>(at + 8), 0.0f) << k;
        }
    }
}

} // namespace
