// The server's texts are the desktop's, word for word.
#include "gamelink/ItemText.h"

#include "desktop/StatusText.h"
#include "gamelink/ItemKind.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

using gamelink::GameRelease;
using gamelink::LinkStatus;
using gamelink::MapItem;

// kind comes in as an int and is cast straight to ItemKind, so tests can name kinds by number.
// heading defaults to 0.
MapItem item(int kind, int number, float worldX, float worldY, float worldZ, float heading = 0)
{
    MapItem m;
    m.kind = static_cast<gamelink::ItemKind>(kind);
    m.x = worldX;
    m.y = worldY;
    m.z = worldZ;
    m.number = number;
    m.heading = heading;
    return m;
}

TEST(ItemTextTest, titlesAndQuestionsEqualTheDesktops)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    // The coordinates cover small fractions of both signs, near-edge values, NaN and infinities,
    // and magnitudes beyond int range. These are the inputs where two formatters are most likely
    // to diverge.
    const MapItem items[] = {
        item(1, 5, 300, 900, 14.5f),
        item(0, 0, 1500, -1000, 20),
        item(2, 0, -0.4f, 0.9f, -0.99f), // truncation toward zero on both sides
        item(3, 49, -2999.99f, 2999.99f, 0),
        item(4, 12, 12.5f, -7.25f, -3.5f),
        item(5, 69, 2500, 2500, 80),
        item(1, 99, nan, inf, -inf), // what a broken game could hold
        item(2, 2, 1e12f, -1e12f, 0),
    };
    for (const MapItem &m : items) {
        // Tags each item as kind times 1000 plus number; item(3, 49) shows as 3049.
        SCOPED_TRACE(static_cast<int>(m.kind) * 1000 + m.number);
        EXPECT_EQ(gamelink::ItemText::title(m), desktop::StatusText::itemInfo(m).toStdString());
        EXPECT_EQ(gamelink::ItemText::teleportQuestion(m),
                  desktop::StatusText::teleportQuestion(m).toStdString());
    }
    // One expected text is fixed, so the two formatters cannot agree on a wrong string. Here z of
    // 14.5 appears as 14.
    EXPECT_EQ(gamelink::ItemText::title(items[0]), "tag #5 at (300/900/14)");
}

TEST(ItemTextTest, statusTextsEqualTheDesktops)
{
    const LinkStatus statuses[] = {LinkStatus::Ok,
                                   LinkStatus::NotRunning,
                                   LinkStatus::AccessDenied,
                                   LinkStatus::UnsupportedRelease,
                                   LinkStatus::UnknownProcess,
                                   LinkStatus::PlayerUnreadable,
                                   LinkStatus::WriteFailed};
    const GameRelease releases[] = {GameRelease::Unknown, GameRelease::V10US, GameRelease::V101EU,
                                    GameRelease::Steam30, GameRelease::Steam2014LowViolence};
    // Seven statuses times five releases make 35 pairs, each compared for both texts.
    for (const LinkStatus status : statuses) {
        for (const GameRelease release : releases) {
            // Tags each pair as status times 10 plus release; status 2 with release 3 shows as 23.
            SCOPED_TRACE(static_cast<int>(status) * 10 + static_cast<int>(release));
            EXPECT_EQ(gamelink::ItemText::linkProblem(status, release),
                      desktop::StatusText::linkProblem(status, release).toStdString());
            EXPECT_EQ(gamelink::ItemText::teleportFailed(status, release),
                      desktop::StatusText::teleportFailed(status, release).toStdString());
        }
    }
}

} // namespace
