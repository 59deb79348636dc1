#include "tools/standin/ControlProtocol.h"

#include "gamelink/ItemKind.h"
#include "gamelink/TextTable.h"
#include "tools/scenario/Scenario.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>

using gamelink::ItemKind;
using scenario::Scenario;

namespace {

std::optional<ItemKind> kindNamed(const std::string &name)
{
    for (int kind = 1; kind < gamelink::itemKindCount; ++kind) {
        if (gamelink::TextTable::kindName(kind) == name)
            return static_cast<ItemKind>(kind);
    }
    return std::nullopt;
}

} // namespace

std::string ControlProtocol::handle(const std::string &line, bool &quit)
{
    std::istringstream in(line);
    std::string command;
    in >> command;
    if (command == "player") {
        std::array<float, 3> p{};
        m_access([&](std::span<std::uint8_t> b) { p = Scenario::playerPosition(b); });
        char reply[128];
        std::snprintf(reply, sizeof reply, "player %.9g %.9g %.9g", static_cast<double>(p[0]),
                      static_cast<double>(p[1]), static_cast<double>(p[2]));
        return reply;
    }
    if (command == "move") {
        float x = 0, y = 0, z = 0;
        if (!(in >> x >> y >> z))
            return "error move needs X Y Z";
        m_access([&](std::span<std::uint8_t> b) { Scenario::setPlayer(b, x, y, z); });
        return "ok";
    }
    if (command == "collect") {
        std::string kindName;
        int number = -1;
        if (!(in >> kindName >> number))
            return "error collect needs KIND NUMBER";
        const auto kind = kindNamed(kindName);
        if (!kind)
            return "error unknown kind " + kindName;
        bool done = false;
        m_access([&](std::span<std::uint8_t> b) { done = Scenario::collect(b, *kind, number); });
        return done ? "ok" : "error no " + kindName + " " + std::to_string(number);
    }
    if (command == "protect") {
        std::string text;
        in >> text;
        char *end = nullptr;
        errno = 0;
        const unsigned long address = std::strtoul(text.c_str(), &end, 16);
        if (text.empty() || *end != '\0' || errno != 0 || address > 0xFFFFFFFFul)
            return "error protect needs a hexadecimal address";
        if (address < Scenario::base || address >= Scenario::end)
            return "error address outside the game's block";
        const std::string refused = m_protect(static_cast<std::uint32_t>(address));
        return refused.empty() ? "ok" : "error " + refused;
    }
    if (command == "quit") {
        quit = true; // exits without a reply
        return {};
    }
    return "error unknown command " + command;
}
