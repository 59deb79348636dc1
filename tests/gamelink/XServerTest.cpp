// The Linux provider's own connection to the X server: made lazily, kept, and made anew after the
// server went away; and the window's owner when the server cannot tell it.

#include "gamelink/GameLink.h"
#include "gamelink/LinuxMemory.h"
#include "tests/gamelink/PrivateXServer.h"
#include "tests/gamelink/StandinProcess.h"

#include <cstdlib>
#include <gtest/gtest.h>

using gamelink::AttachResult;
using gamelink::GameLink;
using gamelink::LinkStatus;
using gamelink::LinuxMemory;

namespace {

// Points this process, and the stand-ins it starts, at the private server while it lives.
class DisplayOverride
{
public:
    explicit DisplayOverride(const std::string &display)
    {
        if (const char *old = std::getenv("DISPLAY"))
            m_old = old;
        setenv("DISPLAY", display.c_str(), 1);
    }
    ~DisplayOverride()
    {
        if (m_old.empty())
            unsetenv("DISPLAY");
        else
            setenv("DISPLAY", m_old.c_str(), 1);
    }

private:
    std::string m_old;
};

TEST(XServer, ServerGoneAndBackIsNotRunningThenFoundAgain)
{
    PrivateXServer server;
    ASSERT_TRUE(server.start());
    DisplayOverride display(server.display());
    GameLink link(std::make_unique<LinuxMemory>());
    {
        StandinProcess game;
        ASSERT_TRUE(game.ready());
        ASSERT_TRUE(link.refresh());

        server.stop(); // the game's window goes with it; the link's connection breaks
        EXPECT_FALSE(link.refresh());
        EXPECT_EQ(link.status(), LinkStatus::NotRunning);
        EXPECT_FALSE(link.refresh()) << "no server to reconnect to";
    }
    ASSERT_TRUE(server.start());
    StandinProcess game;
    ASSERT_TRUE(game.ready());
    EXPECT_TRUE(link.refresh()) << "connects anew to the server that came back";
    EXPECT_EQ(link.status(), LinkStatus::Ok);
}

TEST(XServer, WithoutTheResourceExtensionTheWindowsPidIsTaken)
{
    PrivateXServer server({"-extension", "X-Resource"});
    ASSERT_TRUE(server.start());
    DisplayOverride display(server.display());
    StandinProcess game;
    ASSERT_TRUE(game.ready());
    LinuxMemory memory;
    ASSERT_EQ(memory.attach(GameLink::windowTitle), AttachResult::Attached);
    EXPECT_EQ(memory.pid(), game.pid());
}

} // namespace
