#pragma once

#include <string>
#include <vector>

// A stand-in game for the benchmark's lifetime: started on construction, told to quit on
// destruction.
class BenchStandin
{
public:
    explicit BenchStandin(const std::vector<std::string> &arguments);
    ~BenchStandin();
    BenchStandin(const BenchStandin &) = delete;
    BenchStandin &operator=(const BenchStandin &) = delete;

    bool ready() const { return m_ready; }

private:
    int m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    bool m_ready = false;
};
