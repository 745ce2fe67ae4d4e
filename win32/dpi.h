// Places and sizes at the screen's resolution: the tables give pixels at 96
// dots per inch. The calls of newer Windows versions are looked up at run
// time, so that the program still starts where they are missing.
#pragma once

#include <windows.h>

namespace quorbin {

struct TScale {
    UINT Dpi = USER_DEFAULT_SCREEN_DPI;
    int operator()(int pixels) const {
        return ::MulDiv(pixels, static_cast<int>(Dpi), USER_DEFAULT_SCREEN_DPI);
    }
};

// The resolution of the monitor the window is on (per-monitor aware), or the
// system's.
UINT DpiOf(HWND window);

// The outer rectangle of a window whose client area is `client`, at `dpi`.
RECT OuterRectFor(SIZE client, DWORD style, DWORD exStyle, bool hasMenu, UINT dpi);

// The work area of the primary monitor: the screen without the taskbar.
RECT PrimaryWorkArea();

// Moves the window so that its whole frame is centred on `area`.
void CentreFrameOn(HWND window, const RECT& area);

} // namespace quorbin
