#include "tests/gamelink/PrivateXServer.h"

#include "tests/gamelink/SpawnProcess.h"

#include <cstdlib>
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

// A display number that no server holds now, from the first one given on.
std::string freeDisplay(int from)
{
    for (int n = from; n < 1000; ++n) {
        if (!exists("/tmp/.X" + std::to_string(n) + "-lock") &&
            !exists("/tmp/.X11-unix/X" + std::to_string(n)))
            return ":" + std::to_string(n);
    }
    return {};
}

// Whether the server holding the display's lock is this process: another test's server that
// took the number first also accepts connections there.
bool locks(int number, int pid)
{
    const int fd =
        open(("/tmp/.X" + std::to_string(number) + "-lock").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[16] = {};
    const ssize_t got = read(fd, text, sizeof text - 1);
    ::close(fd);
    return got > 0 && std::atoi(text) == pid;
}

} // namespace

PrivateXServer::PrivateXServer(std::vector<std::string> extraArguments)
    : m_arguments(std::move(extraArguments)),
      // Far above the numbers the test script hands out.
      m_display(freeDisplay(200 + static_cast<int>(getpid() % 300)))
{
}

PrivateXServer::~PrivateXServer()
{
    stop();
}

bool PrivateXServer::start()
{
    if (m_display.empty() || m_pid > 0)
        return false;
    // Tests started together may pick the same free number: the one whose server lost it
    // takes the next.
    for (int attempt = 0; attempt < 20 && !m_display.empty(); ++attempt) {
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
            if (accepts(number) && locks(number, m_pid))
                return true;
            if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = -1;
                break;
            }
            usleep(25000);
        }
        if (m_pid > 0)
            return false;
        m_display = freeDisplay(number + 1);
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
