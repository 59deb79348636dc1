#include "tests/gamelink/StandinProcess.h"

#include "tests/gamelink/SpawnProcess.h"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

#ifndef VELMAP_STANDIN_PATH
#error "VELMAP_STANDIN_PATH names the stand-in binary"
#endif

StandinProcess::StandinProcess(const std::vector<std::string> &arguments)
{
    // A stand-in that died must fail the test, not kill it on the next command.
    signal(SIGPIPE, SIG_IGN);
    int toChild[2];
    int fromChild[2];
    if (pipe2(toChild, O_CLOEXEC) != 0)
        return;
    if (pipe2(fromChild, O_CLOEXEC) != 0) {
        ::close(toChild[0]);
        ::close(toChild[1]);
        return;
    }
    std::vector<std::string> args{VELMAP_STANDIN_PATH};
    args.insert(args.end(), arguments.begin(), arguments.end());
    m_pid = spawnProcess(std::move(args), toChild[0], fromChild[1], -1);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    m_in = toChild[1];
    m_out = fromChild[0];
    if (m_pid < 0)
        return;
    const std::string line = readLine(10000);
    m_ready = line == "ready " + std::to_string(m_pid);
}

StandinProcess::~StandinProcess()
{
    if (m_in >= 0)
        ::close(m_in);
    if (m_out >= 0)
        ::close(m_out);
    if (m_pid > 0 && !m_reaped)
        kill(true);
}

std::string StandinProcess::readLine(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const std::size_t eol = m_buffer.find('\n');
        if (eol != std::string::npos) {
            std::string line = m_buffer.substr(0, eol);
            m_buffer.erase(0, eol + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return {};
        pollfd fd{m_out, POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char chunk[512];
        const ssize_t n = ::read(m_out, chunk, sizeof chunk);
        if (n <= 0)
            return {};
        m_buffer.append(chunk, static_cast<std::size_t>(n));
    }
}

std::string StandinProcess::command(const std::string &line)
{
    const std::string text = line + "\n";
    if (::write(m_in, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        return {};
    return readLine(5000);
}

std::array<float, 3> StandinProcess::player()
{
    return position("player");
}

std::array<float, 3> StandinProcess::position(const std::string &what)
{
    std::istringstream reply(command(what));
    std::string word;
    std::array<float, 3> p{-1e30f, -1e30f, -1e30f};
    reply >> word >> p[0] >> p[1] >> p[2];
    return p;
}

void StandinProcess::kill(bool reap)
{
    if (m_pid <= 0 || m_reaped)
        return;
    ::kill(m_pid, SIGKILL);
    if (reap) {
        waitpid(m_pid, nullptr, 0);
        m_reaped = true;
    } else {
        // The signal lands asynchronously: wait until the process is dead, but leave the zombie.
        siginfo_t info{};
        waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOWAIT);
    }
}
