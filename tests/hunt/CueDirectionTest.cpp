#include "hunt/CueDirection.h"

#include "gamelink/GameLayout.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

using hunt::CueDirection;

double dB(double gain)
{
    return 20.0 * std::log10(gain);
}

TEST(CueDirection, AnglesGiveTheGainsAndZones)
{
    const double centre = std::sqrt(0.5);
    struct Case
    {
        double theta;
        double left, right;
        bool behind, onCourse;
    };
    // Gains worked out by hand from L = cos((p + 1)·π/4), R = sin((p + 1)·π/4), p = sin θ.
    const Case cases[] = {
        {0, centre, centre, false, true},
        {14, 0.5608, 0.8279, false, true},
        {-14, 0.8279, 0.5608, false, true},
        {16, 0.5387, 0.8425, false, false},
        {-16, 0.8425, 0.5387, false, false},
        {45, 0.2280, 0.9737, false, false},
        {-45, 0.9737, 0.2280, false, false},
        {90, 0.0, 1.0, false, false},
        {-90, 1.0, 0.0, false, false},
        {124, 0.1339, 0.9910, false, false},
        {-124, 0.9910, 0.1339, false, false},
        {126, 0.1494, 0.9888, true, false},
        {-126, 0.9888, 0.1494, true, false},
        {180, centre, centre, true, false},
        {-180, centre, centre, true, false},
        // The same angles a turn or more away.
        {360 + 90, 0.0, 1.0, false, false},
        {-360 - 126, 0.9888, 0.1494, true, false},
    };
    const CueDirection rule;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.theta);
        const CueDirection::Direction d = rule.forAngle(c.theta);
        EXPECT_NEAR(d.left, c.left, 1e-4);
        EXPECT_NEAR(d.right, c.right, 1e-4);
        EXPECT_NEAR(d.left * d.left + d.right * d.right, 1.0, 1e-12);
        EXPECT_EQ(d.behind, c.behind);
        EXPECT_EQ(d.onCourse, c.onCourse);
        EXPECT_EQ(d.pitchFactor(), c.behind ? 2.0 / 3.0 : 1.0);
        ASSERT_TRUE(d.angle.has_value());
        EXPECT_GT(*d.angle, -180.0);
        EXPECT_LE(*d.angle, 180.0);
    }
    // What the sound test holds the recording to: 90° to a side is more than 15 dB apart, and
    // 45° still well off centre.
    EXPECT_GT(dB(rule.forAngle(45).right) - dB(rule.forAngle(45).left), 12.0);
}

TEST(CueDirection, TheOnAxisAngleIsTheUsers)
{
    EXPECT_FALSE(CueDirection::isValidOnAxis(4.9));
    EXPECT_TRUE(CueDirection::isValidOnAxis(5));
    EXPECT_TRUE(CueDirection::isValidOnAxis(45));
    EXPECT_FALSE(CueDirection::isValidOnAxis(45.1));
    EXPECT_FALSE(CueDirection::isValidOnAxis(std::nan("")));
    const CueDirection wide(30);
    EXPECT_TRUE(wide.forAngle(29).onCourse);
    EXPECT_TRUE(wide.forAngle(-30).onCourse);
    EXPECT_FALSE(wide.forAngle(31).onCourse);
    EXPECT_FALSE(CueDirection(5).forAngle(6).onCourse);
}

TEST(CueDirection, FromThePlayerAndTheView)
{
    const auto at = [](float x, float y) {
        gamelink::MapItem item;
        item.x = float(x);
        item.y = float(y);
        return item;
    };
    const gamelink::MapItem cj = at(100, 200);
    const gamelink::MapItem north = at(100, 300), east = at(200, 200), southWest = at(0, 100);
    const CueDirection rule;
    struct Case
    {
        const gamelink::MapItem *target;
        double view;
        double theta;
    };
    const Case cases[] = {
        {&north, 0, 0},        {&north, 90, -90},    {&north, 270, 90},
        {&east, 0, 90},        {&east, 90, 0},       {&east, 270, 180},
        {&southWest, 0, -135}, {&southWest, 225, 0}, {&southWest, 350, -125},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "view " << c.view << " theta " << c.theta);
        const auto d = rule.between(cj, *c.target, c.view);
        ASSERT_TRUE(d.angle.has_value());
        EXPECT_NEAR(*d.angle, c.theta, 1e-3);
    }

    // No view, a target on the player's spot or a position that is no number: centred, neither
    // behind nor on course, as the sound was before it told a direction.
    const CueDirection::Direction centred;
    EXPECT_EQ(rule.between(cj, east, std::nullopt), centred);
    EXPECT_EQ(rule.between(cj, cj, 0.0), centred);
    gamelink::MapItem lost = east;
    lost.x = std::nanf("");
    EXPECT_EQ(rule.between(cj, lost, 0.0), centred);
    EXPECT_FALSE(centred.behind);
    EXPECT_FALSE(centred.onCourse);
    EXPECT_DOUBLE_EQ(centred.left, centred.right);
}

} // namespace
