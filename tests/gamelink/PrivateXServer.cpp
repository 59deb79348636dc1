#include "tests/gamelink/PrivateXServer.h"

#include "tests/gamelink/SpawnProcess.h"

#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace {

bool exists(const std::string &path)
{
    return access(path.c_str(), F_OK) == 0;
}

bool accepts(int number)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const bool ok = connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

} // namespace

PrivateXServer::PrivateXServer(std::vector<std::string> extraArguments)
    : m_arguments(std::move(extraArguments))
{
    // Far above the numbers the test script hands out.
    for (int n = 200 + static_cast<int>(getpid() % 300); n < 1000; ++n) {
        if (!exists("/tmp/.X" + std::to_string(n) + "-lock") &&
            !exists("/tmp/.X11-unix/X" + std::to_string(n))) {
            m_display = ":" + std::to_string(n);
            break;
        }
    }
}

PrivateXServer::~PrivateXServer()
{
    stop();
}

bool PrivateXServer::start()
{
    if (m_display.empty() || m_pid > 0)
        return false;
    std::vector<std::string> args{"Xvfb",    m_display, "-nolisten", "tcp",
                                  "-screen", "0",       "640x480x24"};
    args.insert(args.end(), m_arguments.begin(), m_arguments.end());
    // The server's chatter would bury the test's own output.
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    m_pid = spawnProcess(std::move(args), -1, null, null);
    if (null >= 0)
        ::close(null);
    if (m_pid < 0)
        return false;
    const int number = std::stoi(m_display.substr(1));
    for (int i = 0; i < 200; ++i) {
        if (accepts(number))
            return true;
        if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_pid = -1;
            return false;
        }
        usleep(25000);
    }
    return false;
}

void PrivateXServer::freeze()
{
    if (m_pid > 0)
        kill(m_pid, SIGSTOP);
}

void PrivateXServer::thaw()
{
    if (m_pid > 0)
        kill(m_pid, SIGCONT);
}

void PrivateXServer::stop()
{
    thaw();
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}
