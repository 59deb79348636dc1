/*
 * Parses one command line per call and turns it into a read or write on the shared scenario block,
 * answering with one reply line. Every read and write of the block goes through m_access, which
 * hands the whole block to a callback, so all of a command's work on the block happens inside one
 * such call. protect goes through m_protect instead, and only after the address has been checked
 * against the block's bounds. A command whose arguments fail to parse returns its error before
 * m_access is called, so it changes nothing.
 */
#include "tools/standin/ControlProtocol.h"

#include "gamelink/GameLayout.h"
#include "gamelink/ItemKind.h"
#include "gamelink/TextTable.h"
#include "tools/scenario/Scenario.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <vector>

using gamelink::ItemKind;
using scenario::Scenario;

namespace {

// Finds a kind by the name TextTable gives it. The loop starts at 1, so kind 0 never matches, and
// an unknown name gives nullopt.
std::optional<ItemKind> kindNamed(const std::string &name)
{
    for (int kind = 1; kind < gamelink::itemKindCount; ++kind) {
        if (gamelink::TextTable::kindName(kind) == name)
            return static_cast<ItemKind>(kind);
    }
    return std::nullopt;
}

std::string position(const char *name, const std::array<float, 3> &p)
{
    char reply[128];
    // %.9g keeps nine significant digits, which is enough for a float to read back as the same
    // value; 128 bytes leave room for the name and three such numbers.
    std::snprintf(reply, sizeof reply, "%s %.9g %.9g %.9g", name, static_cast<double>(p[0]),
                  static_cast<double>(p[1]), static_cast<double>(p[2]));
    return reply;
}

} // namespace

std::string ControlProtocol::handle(const std::string &line, bool &quit)
{
    std::istringstream in(line);
    std::string command;
    in >> command;
    using Reader = std::array<float, 3> (*)(std::span<const std::uint8_t>);
    // Reads one position inside m_access. Scenario's readers take a const span, and the writable
    // span the callback receives converts to it.
    const auto report = [&](const char *name, Reader read) {
        std::array<float, 3> p{};
        m_access([&](std::span<std::uint8_t> b) { p = read(b); });
        return position(name, p);
    };
    if (command == "player")
        return report("player", &Scenario::playerPosition);
    if (command == "vehicle")
        return report("vehicle", &Scenario::vehiclePosition);
    if (command == "camera")
        return report("camera", &Scenario::cameraPosition);
    // The first word after the command picks out the forms that take no numbers, "seat null" and
    // "cutscene off". Every other form must begin with three numbers, and any text after them is
    // ignored.
    if (command == "move" || command == "seat" || command == "cutscene") {
        std::string rest;
        std::getline(in, rest);
        std::string word;
        std::istringstream(rest) >> word;
        if (command == "seat" && word == "null") {
            m_access([](std::span<std::uint8_t> b) { Scenario::seatInNullVehicle(b); });
            return "ok";
        }
        if (command == "cutscene" && word == "off") {
            m_access([](std::span<std::uint8_t> b) { Scenario::endCutscene(b); });
            return "ok";
        }
        float x = 0, y = 0, z = 0;
        if (!(std::istringstream(rest) >> x >> y >> z))
            return "error " + command + " needs X Y Z";
        m_access([&](std::span<std::uint8_t> b) {
            if (command == "move")
                Scenario::setEntity(b, x, y, z);
            else if (command == "seat")
                Scenario::seat(b, x, y, z);
            else
                Scenario::startCutscene(b, x, y, z);
        });
        return "ok";
    }
    if (command == "view" || command == "heading") {
        // Reads numbers until one fails. Stopping before the end of the line means a word that is
        // not a number, which the eof check catches. So "view 90" gives a bearing, "view 0 0 -1" a
        // raw vector, and "view 1 2" or "heading 1 2 3" an error.
        std::vector<float> numbers;
        for (float v; in >> v;)
            numbers.push_back(v);
        if (!in.eof() || (numbers.size() != 1 && !(command == "view" && numbers.size() == 3)))
            return "error " + command + (command == "view" ? " needs DEG or X Y Z" : " needs DEG");
        m_access([&](std::span<std::uint8_t> b) {
            if (command == "heading")
                Scenario::setHeading(b, numbers[0]);
            else if (numbers.size() == 1)
                Scenario::setCameraForward(b, Scenario::bearing(numbers[0]));
            else
                Scenario::setCameraForward(b, {numbers[0], numbers[1], numbers[2]});
        });
        return "ok";
    }
    // cities writes the int stat at statCityUnlocked, the same stat that "stat ID VALUE" could
    // write; the result of that setStat call is not checked here.
    if (command == "area" || command == "cities") {
        std::int32_t value = 0;
        if (!(in >> value))
            return "error " + command + " needs N";
        m_access([&](std::span<std::uint8_t> b) {
            if (command == "area")
                Scenario::setArea(b, value);
            else
                Scenario::setStat(b, gamelink::layout::statCityUnlocked, value);
        });
        return "ok";
    }
    if (command == "pause" || command == "menu" || command == "scene") {
        std::string word;
        in >> word;
        const bool pause = command == "pause";
        // For pause, off passes false for both the user flag and the code flag.
        if (pause ? word != "user" && word != "code" && word != "off"
                  : word != "on" && word != "off")
            return "error " + command + (pause ? " needs user, code or off" : " needs on or off");
        m_access([&](std::span<std::uint8_t> b) {
            if (pause)
                Scenario::setPause(b, word == "user", word == "code");
            else if (command == "menu")
                Scenario::setMenu(b, word == "on");
            else
                Scenario::setSceneRunning(b, word == "on");
        });
        return "ok";
    }
    if (command == "progress") {
        float value = 0;
        if (!(in >> value))
            return "error progress needs VALUE";
        m_access([&](std::span<std::uint8_t> b) { Scenario::setProgress(b, value); });
        return "ok";
    }
    if (command == "stat") {
        std::uint32_t stat = 0;
        std::int32_t value = 0;
        if (!(in >> stat >> value))
            return "error stat needs ID VALUE";
        bool done = false;
        m_access([&](std::span<std::uint8_t> b) { done = Scenario::setStat(b, stat, value); });
        // setStat returns false for an ID it cannot write as an int stat, and that false becomes
        // the error reply.
        return done ? "ok" : "error no int stat " + std::to_string(stat);
    }
    if (command == "unseat") {
        m_access([](std::span<std::uint8_t> b) { Scenario::unseat(b); });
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
        // collect reports whether it did the work; false becomes "error no KIND NUMBER".
        return done ? "ok" : "error no " + kindName + " " + std::to_string(number);
    }
    if (command == "protect") {
        std::string text;
        in >> text;
        char *end = nullptr;
        errno = 0;
        // strtoul in base 16 also accepts a 0x prefix. The text must be non-empty and end must
        // reach its last character, errno catches an out-of-range value, and anything above 32
        // bits is refused. So "1A2B3C" passes and "1A2Bzz" does not.
        const unsigned long address = std::strtoul(text.c_str(), &end, 16);
        if (text.empty() || *end != '\0' || errno != 0 || address > 0xFFFFFFFFul)
            return "error protect needs a hexadecimal address";
        // The address must lie in [base, end), the range the block covers.
        if (address < Scenario::base || address >= Scenario::end)
            return "error address outside the game's block";
        // m_protect returns an empty string when it succeeds, and otherwise the reason, which is
        // passed on after "error ".
        const std::string refused = m_protect(static_cast<std::uint32_t>(address));
        return refused.empty() ? "ok" : "error " + refused;
    }
    if (command == "quit") {
        quit = true; // exits without a reply
        return {};
    }
    // An empty line leaves command empty and also ends up here.
    return "error unknown command " + command;
}
