#include "tests/webmap/ServeProcess.h"

#include "tests/gamelink/SpawnProcess.h"

#include <chrono>
#include <cstdlib>
#include <regex>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#if !defined(VELMAP_SERVE_PATH) || !defined(VELMAP_IMAGES_DIR)
#error "VELMAP_SERVE_PATH names the server binary, VELMAP_IMAGES_DIR the image folder"
#endif

namespace {

// Where the program keeps its token, for it and for every child started after.
void setConfigHome(const std::string &folder)
{
#ifdef _WIN32
    _putenv_s("APPDATA", folder.c_str());
#else
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
#endif
}

// Appends what one read brings; false at the end of the output or when the time is up.
bool readSome(int fd, std::string &into, std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !waitReadable(fd, static_cast<int>(left.count())))
        return false;
    char chunk[512];
    const auto n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0)
        return false;
    // The Windows program ends its lines as Windows does.
    for (int i = 0; i < static_cast<int>(n); ++i) {
        if (chunk[i] != '\r')
            into += chunk[i];
    }
    return true;
}

} // namespace

ServeProcess::ServeProcess(const std::string &configHome, const std::vector<std::string> &options,
                           const std::string &program)
{
    int out[2];
    if (!makePipe(out))
        return;
    setConfigHome(configHome);
    // The committed images, wherever the test runs from.
    std::vector<std::string> args{program.empty() ? std::string(VELMAP_SERVE_PATH) : program,
                                  "--port", "0", "--images", VELMAP_IMAGES_DIR};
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
        if (!readSome(m_out, buffer, deadline))
            return;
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
    return m_pid > 0 && processRunning(m_pid);
}

int ServeProcess::interrupt()
{
    if (m_pid <= 0)
        return -1;
    if (canInterrupt())
        interruptProcess(m_pid);
    if (!awaitProcess(m_pid, canInterrupt() ? 10000 : 0))
        killProcess(m_pid);
    const int status = reapProcess(m_pid);
    m_pid = -1;
    return status;
}

ServeProcess::Result ServeProcess::run(const std::string &configHome,
                                       const std::vector<std::string> &arguments)
{
    Result result;
    int out[2];
    if (!makePipe(out))
        return result;
    setConfigHome(configHome);
    std::vector<std::string> args{VELMAP_SERVE_PATH};
    args.insert(args.end(), arguments.begin(), arguments.end());
    const int pid = spawnProcess(std::move(args), -1, out[1], out[1]);
    ::close(out[1]);
    if (pid > 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (readSome(out[0], result.output, deadline)) {
        }
        if (!awaitProcess(pid, 5000))
            killProcess(pid);
        result.status = reapProcess(pid);
    }
    ::close(out[0]);
    return result;
}

ServeProcess::~ServeProcess()
{
    if (m_out >= 0)
        ::close(m_out);
    // Ended as a user would, so that a sanitizer build checks its exit too.
    if (m_pid > 0)
        interrupt();
}
