#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>

// The stand-in's side of the control protocol: one command line in, one reply line out.
// player, vehicle, camera -> "player X Y Z" (the ped), "vehicle X Y Z", "camera X Y Z" (what the
// camera follows); move X Y Z (the ped on foot, his vehicle while he sits in one), seat X Y Z
// (CJ gets into a vehicle standing there), seat null (in a vehicle whose pointer reads 0),
// unseat, cutscene X Y Z (the camera follows an actor standing there), cutscene off,
// collect KIND NUMBER, protect HEXADDRESS -> "ok" or "error TEXT"; quit ends the game without a
// reply. The situation the player is in, each -> "ok" or "error TEXT": view DEG (the camera looks
// horizontally along compass bearing DEG: 0 north = +y, 90 east = +x), view X Y Z (the camera's
// raw forward vector; view 0 0 -1 looks straight down), heading DEG (the player's entity, ped or
// vehicle, faces DEG), area N (CGame::currArea; 0 is outside), pause user|code|off (the timer's
// user or code pause), menu on|off (the front-end menu), scene on|off (the cutscene manager's
// running flag), cities N (STAT_CITY_UNLOCKED: 0 Los Santos alone, 1 San Fierro too, 2 all),
// progress VALUE (the raw progress stat; the game shows VALUE / 187 * 100 %), stat ID VALUE (any
// int stat, e.g. 231/232 snapshots collected/total). The platform hands in how the block is
// reached and how a page of it is protected.
class ControlProtocol
{
public:
    using Work = std::function<void(std::span<std::uint8_t>)>;
    // Runs work on the whole scenario block, readable and writable, safe from other threads.
    using Access = std::function<void(const Work &work)>;
    // Makes the page holding an address inside the block unreadable; empty when done, otherwise
    // why not.
    using Protect = std::function<std::string(std::uint32_t address)>;

    ControlProtocol(Access access, Protect protect)
        : m_access(std::move(access)), m_protect(std::move(protect))
    {
    }

    // The reply to one command line; sets quit, and replies nothing, for "quit".
    std::string handle(const std::string &line, bool &quit);

private:
    Access m_access;
    Protect m_protect;
};
