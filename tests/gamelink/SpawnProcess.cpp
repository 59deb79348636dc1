#include "tests/gamelink/SpawnProcess.h"

#include <unistd.h>

int spawnProcess(std::vector<std::string> arguments, int stdinFd, int stdoutFd, int stderrFd)
{
    std::vector<char *> argv;
    for (std::string &a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (stdinFd >= 0)
            dup2(stdinFd, STDIN_FILENO);
        if (stdoutFd >= 0)
            dup2(stdoutFd, STDOUT_FILENO);
        if (stderrFd >= 0)
            dup2(stderrFd, STDERR_FILENO);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}
