// Paints the program's drawings with GDI+: smoothed, scaled to any size.
#pragma once

#include "drawings.h"

#include <windows.h>

namespace quorbin {

// Keeps GDI+ started for the life of the program.
class TGdiPlus {
public:
    TGdiPlus();
    ~TGdiPlus();
    TGdiPlus(const TGdiPlus&) = delete;
    TGdiPlus& operator=(const TGdiPlus&) = delete;

private:
    ULONG_PTR token_ = 0;
};

// Paints the drawing stretched over `target`.
void PaintDrawing(HDC dc, const TDrawing& drawing, const RECT& target);

// An icon of `size` pixels square; the caller destroys it.
HICON IconOfDrawing(const TDrawing& drawing, int size);

} // namespace quorbin
