#include "desktop/overlay/OverlayPlatform.h"

#include <QWidget>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
// shellapi.h needs the types of windows.h before it.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

namespace desktop {

struct OverlayPlatform::Native
{
    QWidget *window = nullptr;
};

OverlayPlatform::OverlayPlatform(QWidget *window, const QByteArray &)
    : m_native(std::make_unique<Native>())
{
    m_native->window = window;
}

OverlayPlatform::~OverlayPlatform() = default;

void OverlayPlatform::prepare()
{
    const auto hwnd = reinterpret_cast<HWND>(m_native->window->internalWinId());
    if (!hwnd)
        return;
    // Qt's flags give most of these; whatever one of its versions leaves out is added here, as
    // an overlay that takes a click or the focus would take them from the game.
    const LONG_PTR wanted = WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOPMOST | WS_EX_NOACTIVATE;
    const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
    if ((style & wanted) != wanted) {
        SetWindowLongPtrW(hwnd, GWL_EXSTYLE, style | wanted);
        // A layered window without its alpha or an UpdateLayeredWindow is never drawn.
        if ((style & WS_EX_LAYERED) == 0)
            SetLayeredWindowAttributes(hwnd, 0, 255, LWA_ALPHA);
    }
    SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

bool OverlayPlatform::composited()
{
    // The desktop window manager blends every window from Windows 8 on.
    return true;
}

QString OverlayPlatform::hidden()
{
    QUERY_USER_NOTIFICATION_STATE state{};
    if (SUCCEEDED(SHQueryUserNotificationState(&state)) && state == QUNS_RUNNING_D3D_FULL_SCREEN)
        return exclusiveFullScreen;
    return {};
}

} // namespace desktop
