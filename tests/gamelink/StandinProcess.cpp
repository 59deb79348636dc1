#include "tests/gamelink/StandinProcess.h"

#include "tests/gamelink/SpawnProcess.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <sstream>
#include <string_view>
#include <utility>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#ifndef VELMAP_STANDIN_PATH
#error "VELMAP_STANDIN_PATH names the stand-in binary"
#endif

StandinProcess::StandinProcess(const std::vector<std::string> &arguments)
{
#ifndef _WIN32
    // A stand-in that died must fail the test, not kill it on the next command.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    int toChild[2];
    int fromChild[2];
    if (!makePipe(toChild))
        return;
    if (!makePipe(fromChild)) {
        ::close(toChild[0]);
        ::close(toChild[1]);
        return;
    }
    std::vector<std::string> args{VELMAP_STANDIN_PATH};
    args.insert(args.end(), arguments.begin(), arguments.end());
    // The child gets the read end of toChild and the write end of fromChild. The parent closes its
    // copies right after, so that once the child exits, reads on m_out see the end instead of
    // waiting on the parent's own write end.
    m_pid = spawnProcess(std::move(args), toChild[0], fromChild[1], -1);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    // These are set even when the spawn failed, so the destructor closes them.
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
    // There is one deadline for the whole call, and the time left is recomputed on each pass, so a
    // series of partial reads cannot stretch the wait. The result is empty on timeout, end of
    // stream or a read error; a partial line stays in m_buffer.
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
        if (!waitReadable(m_out, static_cast<int>(left.count())))
            continue;
        char chunk[512];
        const auto n = ::read(m_out, chunk, sizeof chunk);
        if (n <= 0)
            return {};
        // The Windows stand-in ends its lines as Windows does.
        for (const char c : std::string_view(chunk, static_cast<std::size_t>(n))) {
            if (c != '\r')
                m_buffer += c;
        }
    }
}

std::string StandinProcess::command(const std::string &line)
{
    const std::string text = line + "\n";
    const auto size = static_cast<unsigned>(text.size());
    // A short or failed write returns empty without reading, the same as a reply that never came.
    if (::write(m_in, text.data(), size) != static_cast<int>(size))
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
    // The first word is dropped. The markers stay when the reply runs out of words, and all three
    // stay for an empty reply.
    std::array<float, 3> p{-1e30f, -1e30f, -1e30f};
    reply >> word >> p[0] >> p[1] >> p[2];
    return p;
}

void StandinProcess::kill(bool reap)
{
    // m_reaped prevents a second kill or reap of a pid the system may have given to another
    // process.
    if (m_pid <= 0 || m_reaped)
        return;
    killProcess(m_pid);
    if (reap) {
        reapProcess(m_pid);
        m_reaped = true;
    } else {
        // The signal lands asynchronously: wait until the process is dead, but leave the zombie.
        awaitProcess(m_pid, 60000);
    }
}
