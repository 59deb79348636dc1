// Reads back how Windows holds a window, for the tests that run velmap.exe under Wine: its
// extended styles, by title. Prints "exstyle 0xHEX layered=0|1 transparent=0|1 topmost=0|1
// noactivate=0|1 visible=0|1" and exits 0, or exits 1 when no top-level window has the title.
// With --wait MS it looks again until the window is shown or MS milliseconds have passed.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <windows.h>

namespace {

std::wstring wide(const char *text)
{
    const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(length > 0 ? length : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), length);
    out.resize(std::wcslen(out.c_str()));
    return out;
}

int bit(LONG_PTR style, LONG_PTR flag)
{
    return (style & flag) == flag ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    int waitMs = 0;
    const char *title = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--wait") == 0 && i + 1 < argc)
            waitMs = std::atoi(argv[++i]);
        else
            title = argv[i];
    }
    if (!title) {
        std::fputs("usage: velmap_winprobe [--wait MS] TITLE\n", stderr);
        return 2;
    }
    const std::wstring name = wide(title);
    HWND window = nullptr;
    // A program makes its window before it shows it: waiting, the probe waits for the showing.
    for (int waited = 0;; waited += 100) {
        window = FindWindowW(nullptr, name.c_str());
        if ((window && IsWindowVisible(window)) || waited >= waitMs)
            break;
        Sleep(100);
    }
    if (!window) {
        std::printf("no window\n");
        return 1;
    }
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_EXSTYLE);
    std::printf("exstyle 0x%llx layered=%d transparent=%d topmost=%d noactivate=%d visible=%d\n",
                static_cast<unsigned long long>(style), bit(style, WS_EX_LAYERED),
                bit(style, WS_EX_TRANSPARENT), bit(style, WS_EX_TOPMOST),
                bit(style, WS_EX_NOACTIVATE), IsWindowVisible(window) ? 1 : 0);
    return 0;
}
