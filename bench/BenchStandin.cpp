#include "bench/BenchStandin.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

BenchStandin::BenchStandin(const std::vector<std::string> &arguments)
{
    // A write to a child that has exited then fails instead of ending this process.
    signal(SIGPIPE, SIG_IGN);
    int toChild[2];
    int fromChild[2];
    if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0)
        return;
    std::vector<std::string> args{VELMAP_STANDIN_PATH};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    m_pid = fork();
    // dup2 leaves stdin and stdout open across execv, while the other pipe ends close on exec.
    if (m_pid == 0) {
        dup2(toChild[0], STDIN_FILENO);
        dup2(fromChild[1], STDOUT_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    m_in = toChild[1];
    m_out = fromChild[0];
    std::string line;
    pollfd fd{m_out, POLLIN, 0};
    char c = 0;
    // Reads one byte at a time so nothing past the first line is taken. Each byte may wait up to
    // 10 s.
    while (m_pid > 0 && line.find('\n') == std::string::npos && poll(&fd, 1, 10000) > 0 &&
           ::read(m_out, &c, 1) == 1)
        line += c;
    m_ready = line.rfind("ready ", 0) == 0;
}

BenchStandin::~BenchStandin()
{
    if (m_in >= 0) {
        (void)::write(m_in, "quit\n", 5);
        ::close(m_in);
    }
    if (m_out >= 0)
        ::close(m_out);
    if (m_pid > 0) {
        // A stand-in that does not quit promptly is stopped.
        for (int i = 0; i < 100 && waitpid(m_pid, nullptr, WNOHANG) == 0; ++i)
            usleep(10000);
        if (waitpid(m_pid, nullptr, WNOHANG) == 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
}
