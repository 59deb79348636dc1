// A stand-in for the game on Windows: a top-level window with the game's title and the game's
// tables at the game's own addresses, driven by tests over stdin and stdout.
// Options: --scenario basic|empty|demo, --release us|eu|101us|101eu|steam|steam2014|steam2014lv|
// launcher|steam2014r1|none, --title TEXT,
// --null-player, --deny-access (nobody may open the process). Prints "ready PID" once its window
// exists, then answers one line per command as the Linux stand-in does (ControlProtocol.h);
// protect HEXADDRESS is refused under Wine.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
// clang-format off
#include <windows.h>
#include <aclapi.h>
// clang-format on

#include "tools/scenario/Scenario.h"
#include "tools/standin/ControlProtocol.h"
#include "tools/standin/DemoWorld.h"
#include "tools/standin/ReleaseOption.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>

using scenario::Scenario;

namespace {

// Large enough to cover [Scenario::base, Scenario::end) wherever the linker places it above the
// image base 0x400000; the start is checked at run time.
constexpr std::size_t areaSize = Scenario::end - 0x400000 + 0x10000;
alignas(4096) std::uint8_t area[areaSize];

std::span<std::uint8_t> block;
HWND window = nullptr;
// Commands arrive on the reader thread, the demo's player moves on the window's thread.
CRITICAL_SECTION blockLock;
std::optional<DemoWorld> demo;
ULONGLONG lastStep = 0;
constexpr UINT_PTR demoTimer = 1;

struct Options
{
    Scenario scenario = Scenario::basic();
    std::wstring title = L"GTA: San Andreas";
    bool denyAccess = false;
};

[[noreturn]] void fail(const std::string &message)
{
    std::fprintf(stderr, "velmap_winstandin: %s\n", message.c_str());
    std::exit(2);
}

std::wstring widen(const char *text)
{
    const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (length <= 0)
        fail("title is not UTF-8");
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), length);
    wide.pop_back();
    return wide;
}

Options parseOptions(int argc, char **argv)
{
    Options options;
    gamelink::GameRelease release = gamelink::GameRelease::V10US;
    bool nullPlayer = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                fail(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--scenario") {
            const std::string name = value();
            if (name == "basic") {
                options.scenario = Scenario::basic();
            } else if (name == "empty") {
                options.scenario = Scenario::empty();
            } else if (name == "demo") {
                demo.emplace();
                options.scenario = demo->scenario();
            } else {
                fail("unknown scenario " + name);
            }
        } else if (arg == "--release") {
            const std::string name = value();
            const auto parsed = releaseOption(name);
            if (!parsed)
                fail("unknown release " + name);
            release = *parsed;
        } else if (arg == "--title") {
            options.title = widen(value().c_str());
        } else if (arg == "--null-player") {
            nullPlayer = true;
        } else if (arg == "--deny-access") {
            // A game run by another user or at a higher integrity level refuses OpenProcess.
            options.denyAccess = true;
        } else {
            fail("unknown option " + arg);
        }
    }
    options.scenario.release = release;
    options.scenario.playerNull = nullPlayer;
    return options;
}

// The block must sit at the game's addresses; anywhere else every test would read nonsense.
std::span<std::uint8_t> placeBlock()
{
    const auto start = reinterpret_cast<std::uintptr_t>(area);
    if (start > Scenario::base || start + areaSize < Scenario::end) {
        char message[160];
        std::snprintf(message, sizeof message,
                      "static area at 0x%llx..0x%llx does not cover 0x%x..0x%x (image base?)",
                      static_cast<unsigned long long>(start),
                      static_cast<unsigned long long>(start + areaSize), Scenario::base,
                      Scenario::end);
        fail(message);
    }
    return {area + (Scenario::base - start), Scenario::size};
}

bool runsUnderWine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// An empty access list on this process: OpenProcess for its memory fails for everyone.
void denyAccess()
{
    ACL acl;
    if (!InitializeAcl(&acl, sizeof acl, ACL_REVISION))
        fail("InitializeAcl failed");
    const DWORD error =
        SetSecurityInfo(GetCurrentProcess(), SE_KERNEL_OBJECT,
                        DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                        nullptr, &acl, nullptr);
    if (error != ERROR_SUCCESS)
        fail("SetSecurityInfo failed: " + std::to_string(error));
}

void reply(const std::string &line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// Wine reads another process's memory past any page protection, so a protected page would still
// read; saying so beats a silent "ok".
std::string protectPage(std::uint32_t address)
{
    if (runsUnderWine())
        return "unsupported under Wine";
    DWORD old = 0;
    // The page lies in the image's static area, which is protectable page by page.
    if (!VirtualProtect(reinterpret_cast<void *>(std::uintptr_t{address & ~0xFFFu}), 0x1000,
                        PAGE_NOACCESS, &old))
        return "VirtualProtect failed";
    return {};
}

DWORD WINAPI readCommands(void *)
{
    // Commands take the lock the demo's steps take.
    const auto locked = [](const auto &work) {
        EnterCriticalSection(&blockLock);
        work();
        LeaveCriticalSection(&blockLock);
    };
    ControlProtocol game([&](const ControlProtocol::Work &work) { locked([&] { work(block); }); },
                         [&](std::uint32_t address) {
                             std::string refused;
                             locked([&] { refused = protectPage(address); });
                             return refused;
                         });
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, stdin)) {
        std::string line = buffer;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        if (line.empty())
            continue;
        bool quit = false;
        const std::string text = game.handle(line, quit);
        if (quit)
            break;
        reply(text);
    }
    PostMessageW(window, WM_CLOSE, 0, 0);
    return 0;
}

LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    if (message == WM_TIMER && wParam == demoTimer && demo) {
        const ULONGLONG now = GetTickCount64();
        EnterCriticalSection(&blockLock);
        demo->step(block, static_cast<double>(now - lastStep) / 1000.0);
        LeaveCriticalSection(&blockLock);
        lastStep = now;
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace

int main(int argc, char **argv)
{
    InitializeCriticalSection(&blockLock);
    const Options options = parseOptions(argc, argv);
    block = placeBlock();
    options.scenario.writeTo(block);

    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"VelmapStandIn";
    if (!RegisterClassW(&windowClass))
        fail("RegisterClassW failed");
    window = CreateWindowExW(0, windowClass.lpszClassName, options.title.c_str(),
                             WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 320, 240, nullptr,
                             nullptr, instance, nullptr);
    if (!window)
        fail("CreateWindowExW failed");
    ShowWindow(window, SW_SHOWNOACTIVATE);
    if (options.denyAccess)
        denyAccess();
    if (demo) {
        // The demo's player moves on twenty times a second.
        lastStep = GetTickCount64();
        SetTimer(window, demoTimer, 50, nullptr);
    }

    reply("ready " + std::to_string(GetCurrentProcessId()));
    HANDLE reader = CreateThread(nullptr, 0, readCommands, nullptr, 0, nullptr);
    if (!reader)
        fail("CreateThread failed");
    CloseHandle(reader);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
