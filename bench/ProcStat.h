#pragma once

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>

// The processor time a program started by a benchmark has taken, read from /proc as top does,
// for the benchmarks without Qt (ProcessCpu.h is the Qt programs' own).
namespace procstat {

// utime + stime of a process, in seconds; 0 when it can't be read.
inline double cpuSeconds(int pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The fields after the command name, which may hold spaces, in brackets.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14 || i == 15)
            ticks += std::stol(field);
    }
    return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

} // namespace procstat
