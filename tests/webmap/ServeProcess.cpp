#include "tests/webmap/ServeProcess.h"

#include "tests/gamelink/SpawnProcess.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <regex>
#include <sys/wait.h>
#include <unistd.h>

#if !defined(VELMAP_SERVE_PATH) || !defined(VELMAP_IMAGES_DIR)
#error "VELMAP_SERVE_PATH names the server binary, VELMAP_IMAGES_DIR the image folder"
#endif

ServeProcess::ServeProcess(const std::string &configHome, const std::vector<std::string> &options)
{
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return;
    ::setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
    // The committed images, wherever the test runs from.
    std::vector<std::string> args{VELMAP_SERVE_PATH, "--port", "0", "--images", VELMAP_IMAGES_DIR};
    args.insert(args.end(), options.begin(), options.end());
    m_pid = spawnProcess(std::move(args), -1, out[1], -1);
    ::close(out[1]);
    m_out = out[0];
    if (m_pid < 0)
        return;
    // Generous: the machine may be busy with other builds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string buffer;
    while (buffer.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return;
        pollfd fd{m_out, POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char chunk[256];
        const ssize_t n = ::read(m_out, chunk, sizeof chunk);
        if (n <= 0)
            return;
        buffer.append(chunk, static_cast<std::size_t>(n));
    }
    m_line = buffer.substr(0, buffer.find('\n'));
    static const std::regex pattern(
        R"(^velmap-serve: open http://127\.0\.0\.1:([0-9]+)/\?token=([0-9a-f]{32})$)");
    std::smatch match;
    if (std::regex_match(m_line, match, pattern)) {
        m_port = static_cast<unsigned short>(std::stoi(match[1]));
        m_token = match[2];
    }
}

bool ServeProcess::running()
{
    if (m_pid <= 0)
        return false;
    return waitpid(m_pid, nullptr, WNOHANG) == 0;
}

ServeProcess::~ServeProcess()
{
    if (m_out >= 0)
        ::close(m_out);
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
}
