/*
 * Turns a drawing, a list of shapes in its own coordinates, into GDI+ calls. Both public functions
 * go through Paint, which sets up smoothing and the mapping onto the target and then paints the
 * shapes in list order, so later ones cover earlier ones. A TGdiPlus must exist before either is
 * called and outlive their use.
 */
#include "painter.h"

#include <gdiplus.h>

#include <stdexcept>
#include <vector>

namespace quorbin {

namespace {

namespace G = Gdiplus;

G::Color ToColor(const TColor& color) {
    return G::Color(255, color.Red, color.Green, color.Blue);
}

std::vector<G::PointF> ToPoints(const std::vector<TPoint>& points) {
    std::vector<G::PointF> converted;
    for (const TPoint& point : points)
        converted.emplace_back(static_cast<G::REAL>(point.X), static_cast<G::REAL>(point.Y));
    return converted;
}

G::RectF ToRect(const TRectF& box) {
    return {static_cast<G::REAL>(box.Left), static_cast<G::REAL>(box.Top),
            static_cast<G::REAL>(box.Width), static_cast<G::REAL>(box.Height)};
}

// The outline of a shape that has an area.
void AddOutline(G::GraphicsPath& path, const TShape& shape) {
    const G::RectF box = ToRect(shape.Box);
    switch (shape.Kind) {
    case TShapeKind::Polygon: {
        const std::vector<G::PointF> points = ToPoints(shape.Points);
        path.AddPolygon(points.data(), static_cast<INT>(points.size()));
        break;
    }
    case TShapeKind::Rectangle:
        path.AddRectangle(box);
        break;
    case TShapeKind::RoundedRectangle: {
        // GDI+ arcs take the box of the whole ellipse, so each corner needs the diameter. With
        // Radius 3 and a box 20 wide at X 0, d is 6 and the right-hand arcs start at X 14. The
        // path joins the four clockwise arcs with straight edges, and CloseFigure adds the last
        // one.
        const auto d = static_cast<G::REAL>(2 * shape.Radius);
        path.AddArc(box.X, box.Y, d, d, 180, 90);
        path.AddArc(box.X + box.Width - d, box.Y, d, d, 270, 90);
        path.AddArc(box.X + box.Width - d, box.Y + box.Height - d, d, d, 0, 90);
        path.AddArc(box.X, box.Y + box.Height - d, d, d, 90, 90);
        path.CloseFigure();
        break;
    }
    case TShapeKind::Ellipse:
        path.AddEllipse(box);
        break;
    case TShapeKind::Polyline:
    case TShapeKind::Arc:
        // PaintShape draws these two kinds itself and returns before it asks for an outline.
        throw std::logic_error("a line has no area");
    }
}

void PaintShape(G::Graphics& graphics, const TShape& shape) {
    std::optional<G::Pen> pen;
    if (shape.Pen) {
        // The width is in drawing units, so the scaling set in Paint thickens the line along with
        // the shape.
        pen.emplace(ToColor(shape.Pen->Color), static_cast<G::REAL>(shape.Pen->Width));
        if (shape.Pen->Round) {
            pen->SetLineCap(G::LineCapRound, G::LineCapRound, G::DashCapRound);
            pen->SetLineJoin(G::LineJoinRound);
        }
    }
    if (shape.Kind == TShapeKind::Polyline) {
        const std::vector<G::PointF> points = ToPoints(shape.Points);
        graphics.DrawLines(&*pen, points.data(), static_cast<INT>(points.size()));
        return;
    }
    if (shape.Kind == TShapeKind::Arc) {
        // Counter-clockwise in the drawing, clockwise in GDI+.
        graphics.DrawArc(&*pen, ToRect(shape.Box), static_cast<G::REAL>(-shape.StartAngle),
                         static_cast<G::REAL>(-shape.SpanAngle));
        return;
    }
    G::GraphicsPath path;
    AddOutline(path, shape);
    // The fill comes first, so that it does not cover the inner half of the outline.
    if (shape.Brush) {
        G::SolidBrush brush(ToColor(*shape.Brush));
        graphics.FillPath(&brush, &path);
    }
    if (pen)
        graphics.DrawPath(&*pen, &path);
}

void Paint(G::Graphics& graphics, const TDrawing& drawing, const G::RectF& target) {
    graphics.SetSmoothingMode(G::SmoothingModeAntiAlias);
    // Coordinates name pixel corners, as the drawings were made.
    graphics.SetPixelOffsetMode(G::PixelOffsetModeHalf);
    // GDI+ applies each newly added transform before the earlier ones, so points are scaled first
    // and moved after. For a drawing 32 wide and a target 64 wide at X 10, X 16 becomes 16 * 2 +
    // 10 = 42.
    graphics.TranslateTransform(target.X, target.Y);
    graphics.ScaleTransform(target.Width / static_cast<G::REAL>(drawing.Width),
                            target.Height / static_cast<G::REAL>(drawing.Height));
    for (const TShape& shape : drawing.Shapes)
        PaintShape(graphics, shape);
}

} // namespace

TGdiPlus::TGdiPlus() {
    G::GdiplusStartupInput input;
    if (G::GdiplusStartup(&token_, &input, nullptr) != G::Ok)
        throw std::runtime_error("GDI+ could not be started");
}

TGdiPlus::~TGdiPlus() {
    G::GdiplusShutdown(token_);
}

void PaintDrawing(HDC dc, const TDrawing& drawing, const RECT& target) {
    G::Graphics graphics(dc);
    Paint(graphics, drawing,
          G::RectF(static_cast<G::REAL>(target.left), static_cast<G::REAL>(target.top),
                   static_cast<G::REAL>(target.right - target.left),
                   static_cast<G::REAL>(target.bottom - target.top)));
}

HICON IconOfDrawing(const TDrawing& drawing, int size) {
    G::Bitmap bitmap(size, size, PixelFormat32bppARGB);
    {
        // The inner block ends the Graphics before GetHICON reads the bitmap, so pending drawing
        // has reached it.
        G::Graphics graphics(&bitmap);
        graphics.Clear(G::Color(0, 0, 0, 0));
        Paint(graphics, drawing,
              G::RectF(0, 0, static_cast<G::REAL>(size), static_cast<G::REAL>(size)));
    }
    HICON icon = nullptr;
    bitmap.GetHICON(&icon);
    return icon;
}

} // namespace quorbin
