// The Windows provider's own steps against the stand-in game in a second process.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include "gamelink/WindowsMemory.h"

#include "gamelink/GameLayout.h"
#include "gamelink/GameLink.h"
#include "tests/winlink/StandIn.h"
#include "tools/scenario/Scenario.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <vector>
#include <windows.h>

using gamelink::AttachResult;
using gamelink::GameLink;
using gamelink::WindowsMemory;
using scenario::Scenario;

namespace L = gamelink::layout;

TEST(WindowsMemory, ReadsSucceedOnlyWhenEveryByteMoved)
{
    StandIn game;
    WindowsMemory memory;
    // This is an ASSERT because every later check needs an attached process.
    ASSERT_EQ(memory.attach(GameLink::windowTitle), AttachResult::Attached);

    struct Case
    {
        const char *name;
        std::uint32_t address;
        std::size_t size;
        bool ok;
    };
    // 0xFFFC with 8 bytes starts 4 bytes below 0x10000 and ends 4 bytes above it. 0xFFFFFFFE plus
    // 4 bytes runs beyond 0xFFFFFFFF.
    const Case cases[] = {
        {"signature", L::signature10US, 4, true},
        {"whole block", Scenario::base, Scenario::size, true},
        {"into the never-mapped first 64 KiB", 0xFFFC, 8, false},
        {"above 2 GiB", 0x80000000u, 4, false},
        {"top of the 32-bit range", 0xFFFFFFFCu, 4, false},
        {"past the top of the 32-bit range", 0xFFFFFFFEu, 4, false},
    };
    for (const Case &c : cases) {
        // SCOPED_TRACE adds the case name to any failure message inside this loop.
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> buffer(c.size);
        EXPECT_EQ(memory.read(c.address, buffer.data(), buffer.size()), c.ok);
    }
    std::uint32_t signature = 0;
    // A good read after the failed ones must still work and return the expected value, so failures
    // leave the attachment usable.
    ASSERT_TRUE(memory.read(L::signature10US, &signature, sizeof signature));
    EXPECT_EQ(signature, L::signatureValue);
    memory.close();
}

TEST(WindowsMemory, WritesReachTheGameAndFailOutsideIt)
{
    StandIn game;
    WindowsMemory memory;
    ASSERT_EQ(memory.attach(GameLink::windowTitle), AttachResult::Attached);
    const float x = 1234.5f;
    EXPECT_TRUE(memory.write(Scenario::playerMatrixAddress + L::matrixPosition, &x, sizeof x));
    EXPECT_FALSE(memory.write(0x80000000u, &x, sizeof x));
    // 0xFFFE with 4 bytes lies in the never-mapped first 64 KiB.
    EXPECT_FALSE(memory.write(0xFFFE, &x, sizeof x));
    memory.close();
    EXPECT_EQ(game.player()[0], x);
}

TEST(WindowsMemory, NothingIsReadOrWrittenWithoutAnOpenProcess)
{
    StandIn game;
    WindowsMemory memory;
    std::uint32_t value = 0;
    // Before attach, a read must fail.
    EXPECT_FALSE(memory.read(L::signature10US, &value, sizeof value));
    ASSERT_EQ(memory.attach(GameLink::windowTitle), AttachResult::Attached);
    memory.close();
    EXPECT_FALSE(memory.read(L::signature10US, &value, sizeof value));
    EXPECT_FALSE(memory.write(Scenario::playerMatrixAddress + L::matrixPosition, &value, 4));
    // A title that matches no window yields NotRunning and leaves the provider closed, so the next
    // read fails too.
    EXPECT_EQ(memory.attach(u"GTA: San Andreas (not the game)"), AttachResult::NotRunning);
    EXPECT_FALSE(memory.read(L::signature10US, &value, sizeof value));
}

// Handle slots are handed out lowest (Wine) or most recently freed (Windows) first, so as long
// as every operation closes its handle, a handle opened afterwards lands in the same slot.
TEST(WindowsMemory, EveryOperationClosesItsHandle)
{
    StandIn game;
    // The returned handle value marks which slot the next opened handle takes. It is compared
    // only, never used after CloseHandle.
    const auto probe = [&] {
        HANDLE handle = OpenProcess(SYNCHRONIZE, FALSE, game.pid());
        CloseHandle(handle);
        return handle;
    };
    GameLink link;
    ASSERT_EQ(link.status(), gamelink::LinkStatus::Ok);
    const HANDLE before = probe();
    ASSERT_NE(before, nullptr);
    const gamelink::MapItem target = link.items().back();
    // Ten rounds of refresh and teleport. If any call left a handle open, the later probe would
    // land in a different slot.
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(link.refresh());
        ASSERT_TRUE(link.teleport(target));
    }
    EXPECT_EQ(probe(), before);
}
