#include "tests/winlink/StandIn.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <windows.h>

namespace {

std::wstring widen(const std::string &text)
{
    // With length -1 the count includes the terminating null, so the buffer has room for it and
    // pop_back then drops it.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), length);
    wide.pop_back();
    return wide;
}

std::wstring quoted(const std::string &argument)
{
    return L"\"" + widen(argument) + L"\"";
}

} // namespace

StandIn::StandIn(const std::vector<std::string> &options)
{
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE childInput = nullptr;
    HANDLE childOutput = nullptr;
    HANDLE input = nullptr;
    HANDLE output = nullptr;
    // childInput and childOutput become the child's stdin and stdout; input is the end we write
    // and output the end we read. All four start out inheritable.
    if (!CreatePipe(&childInput, &input, &inheritable, 0) ||
        !CreatePipe(&output, &childOutput, &inheritable, 0))
        throw std::runtime_error("CreatePipe failed");
    // Our ends stay ours, or the stand-in would never see end of input.
    SetHandleInformation(input, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(output, HANDLE_FLAG_INHERIT, 0);
    m_input = input;
    m_output = output;

    // Quoting the path and each option keeps spaces intact, e.g. {"--title", "GTA: San"} becomes
    // "--title" "GTA: San".
    std::wstring commandLine = L"\"" + std::wstring(VELMAP_WINSTANDIN) + L"\"";
    for (const std::string &option : options)
        commandLine += L" " + quoted(option);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childInput;
    startup.hStdOutput = childOutput;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &info);
    // The child has its own copies by now, so closing ours lets the stdout pipe reach end of file
    // once the child exits, and readLine then returns instead of blocking.
    CloseHandle(childInput);
    CloseHandle(childOutput);
    if (!started) {
        CloseHandle(input);
        CloseHandle(output);
        throw std::runtime_error("cannot start the stand-in: error " +
                                 std::to_string(GetLastError()));
    }
    CloseHandle(info.hThread);
    m_process = info.hProcess;
    m_pid = info.dwProcessId;

    // The greeting must carry the pid CreateProcessW reported; on any other line the child is
    // reaped by quit before the throw.
    const std::string ready = readLine();
    if (ready != "ready " + std::to_string(m_pid)) {
        quit();
        throw std::runtime_error("stand-in did not start: '" + ready + "'");
    }
}

StandIn::~StandIn()
{
    quit();
}

std::string StandIn::readLine()
{
    std::string line;
    char c = 0;
    DWORD got = 0;
    // Reads byte by byte so nothing past the newline is consumed. It stops at a newline, a failed
    // read or end of pipe, and drops carriage returns, so "ok\r\n" yields "ok".
    while (m_output && ReadFile(m_output, &c, 1, &got, nullptr) && got == 1) {
        if (c == '\n')
            break;
        if (c != '\r')
            line += c;
    }
    return line;
}

std::string StandIn::command(const std::string &line)
{
    const std::string text = line + "\n";
    DWORD written = 0;
    if (!m_input ||
        !WriteFile(m_input, text.data(), static_cast<DWORD>(text.size()), &written, nullptr))
        return {};
    return readLine();
}

std::array<float, 3> StandIn::player()
{
    return position("player");
}

std::array<float, 3> StandIn::position(const std::string &what)
{
    std::istringstream reply(command(what));
    std::string word;
    std::array<float, 3> p{};
    // The reply must be the asked word followed by three floats, e.g. "vehicle 1 2 3"; anything
    // else throws.
    if (!(reply >> word >> p[0] >> p[1] >> p[2]) || word != what)
        throw std::runtime_error("unexpected reply to " + what);
    return p;
}

unsigned long StandIn::quit()
{
    DWORD code = 0;
    if (m_input) {
        DWORD written = 0;
        WriteFile(m_input, "quit\n", 5, &written, nullptr);
        CloseHandle(m_input);
        m_input = nullptr;
    }
    if (m_process) {
        // The child gets 10000 ms to exit after "quit" and is otherwise ended with code 99. The
        // infinite wait makes the exit code read next final.
        if (WaitForSingleObject(m_process, 10000) != WAIT_OBJECT_0)
            TerminateProcess(m_process, 99);
        WaitForSingleObject(m_process, INFINITE);
        GetExitCodeProcess(m_process, &code);
        CloseHandle(m_process);
        m_process = nullptr;
    }
    if (m_output) {
        CloseHandle(m_output);
        m_output = nullptr;
    }
    return code;
}
