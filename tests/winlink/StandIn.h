#pragma once

#include <array>
#include <string>
#include <vector>

// Runs the Windows stand-in game as a second process and talks to it over its stdin and stdout.
class StandIn
{
public:
    // Starts the stand-in with these options and waits for its "ready" line; throws on failure.
    explicit StandIn(const std::vector<std::string> &options = {});
    StandIn(const StandIn &) = delete;
    StandIn &operator=(const StandIn &) = delete;
    ~StandIn();

    // Sends one command line and returns the reply line.
    std::string command(const std::string &line);
    // The player's position in world units, as the stand-in holds it: the ped's.
    std::array<float, 3> player();
    // The position the stand-in reports for "player", "vehicle" or "camera", world units.
    std::array<float, 3> position(const std::string &what);
    // Asks the stand-in to quit and waits until its process has ended; returns the exit code.
    unsigned long quit();

    unsigned long pid() const { return m_pid; }

private:
    std::string readLine();

    void *m_process = nullptr; // HANDLEs
    void *m_input = nullptr;
    void *m_output = nullptr;
    unsigned long m_pid = 0;
};
