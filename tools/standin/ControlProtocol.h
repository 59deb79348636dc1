#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>

// The stand-in's side of the control protocol: one command line in, one reply line out.
// player -> "player X Y Z"; move X Y Z, collect KIND NUMBER, protect HEXADDRESS -> "ok" or
// "error TEXT"; quit ends the game without a reply. The platform hands in how the block is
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
