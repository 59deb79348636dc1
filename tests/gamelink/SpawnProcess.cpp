/*
 * Provides the header's child-process calls twice, picked at compile time by _WIN32: once over
 * Win32 and once over POSIX. On Windows a pid alone cannot be waited on or killed, so spawnProcess
 * stores each child's process handle in a map guarded by a mutex, and every later call looks the
 * handle up by pid. reapProcess removes and closes that handle, after which the other calls treat
 * the pid as unknown. On POSIX the pid itself is the handle: waitid with WNOWAIT lets awaitProcess
 * and processRunning see that a child has ended without collecting it, so its pid stays reserved
 * until reapProcess calls waitpid.
 */
#include "tests/gamelink/SpawnProcess.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
#include <map>
#include <mutex>
#include <thread>
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#ifdef _WIN32

namespace {

// The children's handles, so that a pid is not reused while a test still names it, as the
// kernel keeps an uncollected child's pid on Linux.
std::mutex childrenMutex;
// One entry per child from spawnProcess until reapProcess, and every access takes childrenMutex.
std::map<int, HANDLE> children;

// Returns nullptr for a pid that was never spawned here or was already reaped: awaitProcess then
// reports it as ended, processRunning as not running, and killProcess does nothing.
HANDLE childHandle(int pid)
{
    const std::lock_guard lock(childrenMutex);
    const auto found = children.find(pid);
    return found == children.end() ? nullptr : found->second;
}

std::wstring widen(const std::string &text)
{
    // With a length of -1 the count includes the terminating null, so pop_back removes it: "ab"
    // gives 3, then 2 characters.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), length);
    wide.pop_back();
    return wide;
}

// The quoting that the C runtime's argument parser undoes.
std::wstring quoted(const std::wstring &argument)
{
    // Each argument is wrapped in quotes, so spaces need no special handling. Backslashes are held
    // back until the next character is known.
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Before a quote, n backslashes become 2n+1 so that one of them escapes the quote; before
        // anything else they stay as they are. For example, a\"b becomes "a\\\"b".
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, L'\\');
    return out + L"\"";
}

// Makes an inheritable duplicate of the handle behind a CRT descriptor, or of this process's own
// standard handle when fd is -1. This is what lets a makePipe end, created as non-inheritable,
// reach the child. Returns nullptr when there is no handle, and the caller closes every copy it
// gets.
HANDLE inheritable(int fd, DWORD standard)
{
    const HANDLE source =
        fd >= 0 ? reinterpret_cast<HANDLE>(_get_osfhandle(fd)) : GetStdHandle(standard);
    HANDLE copy = nullptr;
    if (source == INVALID_HANDLE_VALUE || !source ||
        !DuplicateHandle(GetCurrentProcess(), source, GetCurrentProcess(), &copy, 0, TRUE,
                         DUPLICATE_SAME_ACCESS))
        return nullptr;
    return copy;
}

} // namespace

int spawnProcess(std::vector<std::string> arguments, int stdinFd, int stdoutFd, int stderrFd)
{
    // With no application name, CreateProcessW takes the program from the first quoted token. It
    // may write into the buffer, hence data() on a mutable string.
    std::wstring commandLine;
    for (const std::string &a : arguments)
        commandLine += (commandLine.empty() ? L"" : L" ") + quoted(widen(a));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inheritable(stdinFd, STD_INPUT_HANDLE);
    startup.hStdOutput = inheritable(stdoutFd, STD_OUTPUT_HANDLE);
    startup.hStdError = inheritable(stderrFd, STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    // Handle inheritance must be on for the three duplicates to reach the child.
    // CREATE_NEW_PROCESS_GROUP makes the child's pid its group id, which is what interruptProcess
    // aims at.
    const BOOL started =
        CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                       CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup, &info);
    // The parent's copies are closed whether or not the start succeeded. A write end left open
    // here would keep a reader of that pipe from ever seeing the end.
    for (HANDLE h : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
        if (h)
            CloseHandle(h);
    }
    if (!started)
        return -1;
    // Only the process handle is kept, in children; the thread handle has no use.
    CloseHandle(info.hThread);
    const int pid = static_cast<int>(info.dwProcessId);
    const std::lock_guard lock(childrenMutex);
    children[pid] = info.hProcess;
    return pid;
}

bool makePipe(int fds[2])
{
    return _pipe(fds, 65536, _O_BINARY | _O_NOINHERIT) == 0;
}

bool waitReadable(int fd, int timeoutMs)
{
    const HANDLE pipe = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    // When the timeout is 0, the pipe is checked exactly once.
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
    for (;;) {
        DWORD available = 0;
        // Fails once the writer has gone: a read then sees the end at once.
        if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) || available > 0)
            return true;
        if (GetTickCount64() >= deadline)
            return false;
        Sleep(5);
    }
}

void killProcess(int pid)
{
    if (const HANDLE h = childHandle(pid))
        TerminateProcess(h, 137);
}

void interruptProcess(int pid)
{
    // The group id is the child's pid because spawnProcess started it in a new group.
    GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, static_cast<DWORD>(pid));
}

bool canInterrupt()
{
    // Only whether the count is nonzero matters, so a buffer of one is enough; the count is 0 when
    // this process has no console.
    DWORD processes[1];
    return GetConsoleProcessList(processes, 1) > 0;
}

bool awaitProcess(int pid, int timeoutMs)
{
    const HANDLE h = childHandle(pid);
    return !h || WaitForSingleObject(h, static_cast<DWORD>(timeoutMs)) == WAIT_OBJECT_0;
}

bool processRunning(int pid)
{
    const HANDLE h = childHandle(pid);
    return h && WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
}

// The entry is removed under the lock, but the unbounded wait happens outside it so other calls
// are not blocked meanwhile.
int reapProcess(int pid)
{
    HANDLE h = nullptr;
    {
        const std::lock_guard lock(childrenMutex);
        const auto found = children.find(pid);
        if (found == children.end())
            return -1;
        h = found->second;
        children.erase(found);
    }
    WaitForSingleObject(h, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(h, &code);
    CloseHandle(h);
    return static_cast<int>(code);
}

#else

int spawnProcess(std::vector<std::string> arguments, int stdinFd, int stdoutFd, int stderrFd)
{
    // argv points into the by-value arguments, which live until this function returns; the child
    // works from its own copy after fork. If fork fails, -1 is returned as it stands.
    std::vector<char *> argv;
    for (std::string &a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // The originals are O_CLOEXEC and close at exec, but dup2 copies do not carry that flag,
        // so only the ends handed over here reach the child.
        if (stdinFd >= 0)
            dup2(stdinFd, STDIN_FILENO);
        if (stdoutFd >= 0)
            dup2(stdoutFd, STDOUT_FILENO);
        if (stderrFd >= 0)
            dup2(stderrFd, STDERR_FILENO);
        execvp(argv[0], argv.data());
        // _exit rather than exit, so the forked copy runs none of the parent's exit handlers and
        // does not flush copied stdio buffers.
        _exit(127);
    }
    return pid;
}

bool makePipe(int fds[2])
{
    return pipe2(fds, O_CLOEXEC) == 0;
}

bool waitReadable(int fd, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    // poll also returns above 0 on POLLHUP, which it reports even when not asked, so a closed
    // writer counts as readable; an error returns false.
    return poll(&p, 1, timeoutMs) > 0;
}

void killProcess(int pid)
{
    ::kill(pid, SIGKILL);
}

void interruptProcess(int pid)
{
    ::kill(pid, SIGINT);
}

bool canInterrupt()
{
    return true;
}

bool awaitProcess(int pid, int timeoutMs)
{
    // Checks every 10 ms. A failed waitid, for a pid that is not a child or was already reaped,
    // counts as ended. A 25 ms timeout checks at 0, 10, 20 and 30 ms, then gives up.
    for (int waited = 0;; waited += 10) {
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | WNOHANG) != 0 ||
            info.si_pid == pid)
            return true;
        if (waited >= timeoutMs)
            return false;
        usleep(10000);
    }
}

bool processRunning(int pid)
{
    siginfo_t info{};
    // info is zeroed first, and with WNOHANG si_pid stays 0 while the child has not ended; a
    // failed waitid counts as not running.
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | WNOHANG) == 0 &&
           info.si_pid == 0;
}

int reapProcess(int pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    // A child that a signal ended, and a pid that is not a child, both give -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

#endif
