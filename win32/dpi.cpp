/*
 * Finds a window's resolution, the outer size for a client area, and the place that centres a
 * window on the screen, each with a second way to an answer when the preferred call is missing or
 * fails.
 */
#include "dpi.h"

#include <dwmapi.h>

namespace quorbin {

namespace {

// A program with windows has user32.dll loaded already, so GetModuleHandleW finds it and leaves no
// reference to release. `Function` must name the calling convention, WINAPI, as the callers' types
// do.
template <typename Function> Function* User32Call(const char* name) {
    // Missing on Windows versions before 10; the callers fall back.
    return reinterpret_cast<Function*>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), name)));
}

} // namespace

UINT DpiOf(HWND window) {
    using TGetDpiForWindow = UINT WINAPI(HWND);
    // Looked up on the first call only; a null result is kept too.
    static auto* const getDpiForWindow = User32Call<TGetDpiForWindow>("GetDpiForWindow");
    if (getDpiForWindow && window)
        if (const UINT dpi = getDpiForWindow(window); dpi != 0)
            return dpi;
    HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : USER_DEFAULT_SCREEN_DPI;
}

RECT OuterRectFor(SIZE client, DWORD style, DWORD exStyle, bool hasMenu, UINT dpi) {
    using TAdjustForDpi = BOOL WINAPI(LPRECT, DWORD, BOOL, DWORD, UINT);
    static auto* const adjustForDpi = User32Call<TAdjustForDpi>("AdjustWindowRectExForDpi");
    RECT rect{0, 0, client.cx, client.cy};
    if (!adjustForDpi || !adjustForDpi(&rect, style, hasMenu, exStyle, dpi))
        ::AdjustWindowRectEx(&rect, style, hasMenu, exStyle);
    return rect;
}

RECT PrimaryWorkArea() {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    // The primary monitor's top left corner is the origin of the screen coordinates.
    const HMONITOR primary = ::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    if (::GetMonitorInfoW(primary, &info))
        return info.rcWork;
    RECT area{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    return area;
}

void CentreFrameOn(HWND window, const RECT& area) {
    RECT outer{};
    ::GetWindowRect(window, &outer);
    // The frame as drawn: on Windows 10 and later the window rectangle also
    // holds invisible resizing borders, which must not count.
    RECT visible{};
    if (FAILED(::DwmGetWindowAttribute(window, DWMWA_EXTENDED_FRAME_BOUNDS, &visible,
                                       sizeof visible)) ||
        visible.right <= visible.left)
        visible = outer;
    const int width = visible.right - visible.left;
    const int height = visible.bottom - visible.top;
    // SetWindowPos moves the outer rectangle, so the invisible border is taken off again below. On
    // an area from 0 to 1920, a visible width of 600 gives left 660; if the outer edge lies 7
    // pixels further left, the window goes to 653.
    const int left = area.left + (area.right - area.left - width) / 2;
    const int top = area.top + (area.bottom - area.top - height) / 2;
    ::SetWindowPos(window, nullptr, left - (visible.left - outer.left),
                   top - (visible.top - outer.top), 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace quorbin
