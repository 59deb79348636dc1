#pragma once

#include <array>
#include <string>
#include <vector>

// A stand-in game started as a real second process and driven over its stdin/stdout.
class StandinProcess
{
public:
    // Starts the stand-in and waits for its "ready" line; check ready() afterwards.
    explicit StandinProcess(const std::vector<std::string> &arguments = {});
    ~StandinProcess();
    StandinProcess(const StandinProcess &) = delete;
    StandinProcess &operator=(const StandinProcess &) = delete;

    bool ready() const { return m_ready; }
    int pid() const { return m_pid; }

    // Sends one command and returns the reply line, empty when none came within a few seconds.
    std::string command(const std::string &line);
    // The player's position as the stand-in holds it, world units: the ped's.
    std::array<float, 3> player();
    // The position the stand-in reports for "player", "vehicle" or "camera", world units.
    std::array<float, 3> position(const std::string &what);

    // SIGKILL, and wait until the process is dead; reap also collects it so that no zombie is
    // left.
    void kill(bool reap = true);

private:
    std::string readLine(int timeoutMs);

    int m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    bool m_ready = false;
    bool m_reaped = false;
    std::string m_buffer;
};
