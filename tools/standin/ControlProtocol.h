#pragma once

#include "tools/standin/GameBlock.h"

#include <string>

// The stand-in's side of the control protocol: one command line in, one reply line out.
// player -> "player X Y Z"; move X Y Z, collect KIND NUMBER, protect HEXADDRESS -> "ok" or
// "error TEXT"; quit ends the game without a reply.
class ControlProtocol
{
public:
    explicit ControlProtocol(GameBlock &block) : m_block(block) {}

    // The reply to one command line; sets quit, and replies nothing, for "quit".
    std::string handle(const std::string &line, bool &quit);

private:
    GameBlock &m_block;
};
