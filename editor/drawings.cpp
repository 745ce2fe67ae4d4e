/*
 * Describes the program's small pictures as lists of shapes with a width and height; nothing is
 * painted here. Shapes are listed back to front, a background before what lies on it, so their
 * order matters. DrawingOf chooses among the program's pictures, while button glyphs are asked for
 * by button kind.
 */
#include "drawings.h"

namespace quorbin {

namespace {

constexpr TColor kGreen{0, 128, 0};
constexpr TColor kRed{192, 0, 0};
constexpr TColor kBlue{0, 64, 160};
constexpr TColor kOutline{64, 64, 64};
constexpr TColor kWhite{255, 255, 255};
constexpr TColor kBlack{0, 0, 0};

// An open line has no brush; its points carry the whole geometry and the box stays at its default.
TShape Polyline(std::vector<TPoint> points, TPen pen) {
    return {TShapeKind::Polyline, pen, std::nullopt, std::move(points)};
}

// The reverse of Polyline: the box gives the geometry and the point list is empty. Without a pen
// the shape has no outline.
TShape Filled(TShapeKind kind, TRectF box, std::optional<TPen> pen, TColor brush,
              double radius = 0) {
    return {kind, pen, brush, {}, box, radius};
}

} // namespace

TDrawing ButtonGlyphDrawing(TBitBtnKind kind) {
    // The size is set before the kind is looked at, so None yields an empty drawing of full glyph
    // size.
    TDrawing drawing{kGlyphSize, kGlyphSize, {}};
    switch (kind) {
    case TBitBtnKind::OK: // a tick
        drawing.Shapes.push_back(
            Polyline({{2.5, 8.5}, {6.0, 12.5}, {13.5, 3.5}}, {kGreen, 2.6, true}));
        break;
    case TBitBtnKind::Cancel: // a cross
        drawing.Shapes.push_back(Polyline({{3.5, 3.5}, {12.5, 12.5}}, {kRed, 2.6, true}));
        drawing.Shapes.push_back(Polyline({{12.5, 3.5}, {3.5, 12.5}}, {kRed, 2.6, true}));
        break;
    case TBitBtnKind::Retry: // three quarters of a circle with an arrow head: "put it back"
        // The box holds a circle of radius 5 around (8, 8). Its top, (8, 3), lies on the base of
        // the arrow head below, which points right.
        drawing.Shapes.push_back({TShapeKind::Arc,
                                  TPen{kBlue, 2.2, true},
                                  std::nullopt,
                                  {},
                                  {3, 3, 10, 10},
                                  0,
                                  90,
                                  270});
        drawing.Shapes.push_back(
            {TShapeKind::Polygon, std::nullopt, kBlue, {{8.0, 0.5}, {12.5, 3.0}, {8.0, 6.0}}});
        break;
    case TBitBtnKind::None:
        break;
    }
    return drawing;
}

TDrawing ProgramIconDrawing() {
    // A page of settings with a ticked box and a switch: the system file edited.
    const TPen outline{kOutline, 1};
    TDrawing drawing{kProgramIconSize, kProgramIconSize, {}};
    auto& shapes = drawing.Shapes;
    // Half coordinates make a line one unit wide fill a whole unit: centred on 5.5 it covers 5 to
    // 6. The slanted edge at the top right is the cut corner.
    shapes.push_back({TShapeKind::Polygon,
                      outline,
                      TColor{255, 255, 240},
                      {{5.5, 2.5}, {21.5, 2.5}, {27.5, 8.5}, {27.5, 29.5}, {5.5, 29.5}}});
    // The folded corner shares the page's slanted edge, so both have to move together.
    shapes.push_back({TShapeKind::Polygon,
                      outline,
                      TColor{208, 208, 192},
                      {{21.5, 2.5}, {21.5, 8.5}, {27.5, 8.5}}});
    shapes.push_back(Filled(TShapeKind::Rectangle, {8.5, 11.5, 6, 6}, outline, kWhite));
    shapes.push_back(Polyline({{9.5, 14.5}, {11.0, 16.2}, {14.0, 12.5}}, {kGreen, 1.6, true}));
    shapes.push_back(Polyline({{17, 14.5}, {25, 14.5}}, {kBlue, 1.4}));
    // The radius is half the height of 5, which makes the ends full half circles.
    shapes.push_back(
        Filled(TShapeKind::RoundedRectangle, {8.5, 21.5, 12, 5}, outline, {0, 96, 192}, 2.5));
    // The knob ends at 15.5 + 5 = 20.5, as the switch does at 8.5 + 12, so it sits flush at the
    // right end.
    shapes.push_back(Filled(TShapeKind::Ellipse, {15.5, 21.5, 5, 5}, outline, kWhite));
    return drawing;
}

TDrawing AboutPictureDrawing() {
    // An old monitor showing a boot menu, the thing this program sets up.
    const TPen casing{{96, 96, 88}, 1};
    const TColor beige{214, 208, 190};
    const TColor grey{192, 192, 192};
    TDrawing drawing{124, 86, {}};
    auto& shapes = drawing.Shapes;
    // Casing, neck and foot are stacked without gaps: 0.5 + 66 = 66.5, then 66.5 + 8 = 74.5. They
    // and the screen are centred on x = 62, half the drawing's width.
    shapes.push_back(Filled(TShapeKind::RoundedRectangle, {22.5, 0.5, 79, 66}, casing, beige, 5));
    shapes.push_back(Filled(TShapeKind::Rectangle, {52.5, 66.5, 19, 8}, casing, beige));
    shapes.push_back(Filled(TShapeKind::RoundedRectangle, {30.5, 74.5, 63, 10}, casing, beige, 3));
    shapes.push_back(Filled(TShapeKind::Rectangle, {29.5, 6.5, 65, 50}, casing, kBlack));
    for (int row = 0; row < 6; ++row) {
        const double y = 10 + row * 7;
        // The first entry is the selected one: dark text on a light bar.
        const TColor text = row == 0 ? kBlack : grey;
        // Pushed before the row's text so that it lies behind it; it reaches two units above and
        // below the text.
        if (row == 0)
            shapes.push_back(Filled(TShapeKind::Rectangle, {33, y - 1, 58, 6}, std::nullopt, grey));
        shapes.push_back(Filled(TShapeKind::Rectangle, {35, y + 1, 4, 2}, std::nullopt, text));
        // The remainder varies the lengths without a table: rows 0 to 5 get 14, 27, 40, 23, 36 and
        // 19. The longest ends at 82, inside the bar's right edge at 91.
        shapes.push_back(Filled(TShapeKind::Rectangle, {42, y + 1, 14.0 + (row * 13) % 30, 2},
                                std::nullopt, text));
    }
    shapes.push_back(Filled(TShapeKind::Ellipse, {88, 59, 4, 4}, std::nullopt, {0, 160, 0}));
    return drawing;
}

TDrawing DrawingOf(TPicture picture) {
    switch (picture) {
    case TPicture::ProgramIcon:
        return ProgramIconDrawing();
    case TPicture::AboutPicture:
        return AboutPictureDrawing();
    case TPicture::None:
        break;
    }
    // No picture means a size of zero as well as no shapes.
    return {0, 0, {}};
}

} // namespace quorbin
