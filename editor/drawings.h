// The program's own pictures as lists of shapes, so that each face paints
// the same drawing with its own painter: the button glyphs, the program icon
// and the About picture. Coordinates are pixels of the picture's own size;
// a painter scales them for any other size.
#pragma once

#include "layout.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace quorbin {

struct TColor {
    std::uint8_t Red, Green, Blue;
};

struct TPoint {
    double X, Y;
};

struct TRectF {
    double Left, Top, Width, Height;
};

struct TPen {
    TColor Color;
    double Width;
    bool Round = false; // round caps and joins
};

enum class TShapeKind {
    Polyline,         // Points
    Polygon,          // Points, closed
    Rectangle,        // Box
    RoundedRectangle, // Box, Radius
    Ellipse,          // Box
    Arc,              // Box, StartAngle, SpanAngle: degrees, counter-clockwise from 3 o'clock
};

struct TShape {
    TShapeKind Kind;
    std::optional<TPen> Pen;     // no outline when empty
    std::optional<TColor> Brush; // not filled when empty
    std::vector<TPoint> Points{};
    TRectF Box{};
    double Radius = 0;
    double StartAngle = 0;
    double SpanAngle = 0;
};

struct TDrawing {
    int Width, Height;
    std::vector<TShape> Shapes; // painted in order, smoothed, on a transparent ground
};

inline constexpr int kProgramIconSize = 32;
inline constexpr int kGlyphSize = 16;

TDrawing ButtonGlyphDrawing(TBitBtnKind kind); // kGlyphSize square
TDrawing ProgramIconDrawing();                 // kProgramIconSize square
TDrawing AboutPictureDrawing();                // 124 x 86
TDrawing DrawingOf(TPicture picture);

} // namespace quorbin
