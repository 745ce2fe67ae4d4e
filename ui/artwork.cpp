/*
 * Turns the shared drawing data into Qt pictures. A drawing is a list of shapes painted in order,
 * so later shapes cover earlier ones, and a shape's kind decides whether its points or its box are
 * used. Button glyphs are handed over as a painting function, while the program icon is rendered
 * at once into a pixmap.
 */
#include "artwork.h"

#include "painted_icon.h"

#include <QPainter>
#include <QPainterPath>

namespace quorbin {

namespace {

QColor ToQColor(const TColor& color) {
    return QColor(color.Red, color.Green, color.Blue);
}

QPolygonF ToPolygon(const std::vector<TPoint>& points) {
    QPolygonF polygon;
    for (const TPoint& point : points)
        polygon << QPointF(point.X, point.Y);
    return polygon;
}

// Sets both pen and brush for each shape: the painter keeps the last ones, so an absent pen or
// brush has to be switched off explicitly.
void PaintShape(QPainter& p, const TShape& shape) {
    if (shape.Pen) {
        const Qt::PenCapStyle cap = shape.Pen->Round ? Qt::RoundCap : Qt::SquareCap;
        const Qt::PenJoinStyle join = shape.Pen->Round ? Qt::RoundJoin : Qt::BevelJoin;
        p.setPen(QPen(ToQColor(shape.Pen->Color), shape.Pen->Width, Qt::SolidLine, cap, join));
    } else {
        p.setPen(Qt::NoPen);
    }
    p.setBrush(shape.Brush ? QBrush(ToQColor(*shape.Brush)) : QBrush(Qt::NoBrush));
    const QRectF box(shape.Box.Left, shape.Box.Top, shape.Box.Width, shape.Box.Height);
    switch (shape.Kind) {
    case TShapeKind::Polyline:
        p.drawPolyline(ToPolygon(shape.Points));
        break;
    case TShapeKind::Polygon:
        p.drawPolygon(ToPolygon(shape.Points));
        break;
    case TShapeKind::Rectangle:
        p.drawRect(box);
        break;
    case TShapeKind::RoundedRectangle:
        p.drawRoundedRect(box, shape.Radius, shape.Radius);
        break;
    case TShapeKind::Ellipse:
        p.drawEllipse(box);
        break;
    case TShapeKind::Arc: // Qt counts sixteenths of a degree
        // A start angle of 90 becomes 1440; the cast drops what is left below a sixteenth.
        p.drawArc(box, static_cast<int>(shape.StartAngle * 16),
                  static_cast<int>(shape.SpanAngle * 16));
        break;
    }
}

} // namespace

void PaintDrawing(QPainter& p, const TDrawing& drawing) {
    p.setRenderHint(QPainter::Antialiasing);
    for (const TShape& shape : drawing.Shapes)
        PaintShape(p, shape);
}

QIcon ButtonGlyph(TBitBtnKind kind) {
    // The kind is captured by value because the function can run after this call has returned.
    return PaintedIcon(QSize(kGlyphSize, kGlyphSize),
                       [kind](QPainter& p) { PaintDrawing(p, ButtonGlyphDrawing(kind)); });
}

void PaintProgramIcon(QPainter& p) {
    PaintDrawing(p, ProgramIconDrawing());
}

QPixmap ProgramIcon() {
    QPixmap pixmap(kProgramIconSize, kProgramIconSize);
    // A new pixmap's pixels are undefined, so the parts no shape covers need this fill.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    PaintProgramIcon(p);
    return pixmap;
}

} // namespace quorbin
