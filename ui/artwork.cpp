#include "artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace quorbin {

namespace {

QPixmap Transparent(int width, int height) {
    QPixmap pixmap(width, height);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

QPen RoundPen(const QColor& color, qreal width) {
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void DrawCheckMark(QPainter& p) {
    p.setPen(RoundPen(QColor(0, 128, 0), 2.6));
    p.drawPolyline(QPolygonF{{2.5, 8.5}, {6.0, 12.5}, {13.5, 3.5}});
}

void DrawCross(QPainter& p) {
    p.setPen(RoundPen(QColor(192, 0, 0), 2.6));
    p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
    p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
}

void DrawTurnArrow(QPainter& p) {
    // Three quarters of a circle with an arrow head: "put it back".
    const QColor blue(0, 64, 160);
    p.setPen(RoundPen(blue, 2.2));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(3, 3, 10, 10), 90 * 16, 270 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(blue);
    p.drawPolygon(QPolygonF{{8.0, 0.5}, {12.5, 3.0}, {8.0, 6.0}});
}

} // namespace

QPixmap ButtonGlyph(TBitBtnKind kind) {
    QPixmap pixmap = Transparent(16, 16);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (kind) {
    case TBitBtnKind::OK:
        DrawCheckMark(p);
        break;
    case TBitBtnKind::Cancel:
        DrawCross(p);
        break;
    case TBitBtnKind::Retry:
        DrawTurnArrow(p);
        break;
    }
    return pixmap;
}

void PaintProgramIcon(QPainter& p) {
    // A page of settings with a ticked box and a switch: the system file edited.
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath page;
    page.moveTo(5.5, 2.5);
    page.lineTo(21.5, 2.5);
    page.lineTo(27.5, 8.5);
    page.lineTo(27.5, 29.5);
    page.lineTo(5.5, 29.5);
    page.closeSubpath();
    p.setPen(QPen(QColor(64, 64, 64), 1));
    p.setBrush(QColor(255, 255, 240));
    p.drawPath(page);
    p.setBrush(QColor(208, 208, 192));
    p.drawPolygon(QPolygonF{{21.5, 2.5}, {21.5, 8.5}, {27.5, 8.5}});

    p.setBrush(Qt::white);
    p.drawRect(QRectF(8.5, 11.5, 6, 6));
    p.setPen(RoundPen(QColor(0, 128, 0), 1.6));
    p.drawPolyline(QPolygonF{{9.5, 14.5}, {11.0, 16.2}, {14.0, 12.5}});
    p.setPen(QPen(QColor(0, 64, 160), 1.4));
    p.drawLine(QPointF(17, 14.5), QPointF(25, 14.5));

    p.setPen(QPen(QColor(64, 64, 64), 1));
    p.setBrush(QColor(0, 96, 192));
    p.drawRoundedRect(QRectF(8.5, 21.5, 12, 5), 2.5, 2.5);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(15.5, 21.5, 5, 5));
}

QPixmap ProgramIcon() {
    QPixmap pixmap = Transparent(kProgramIconSize, kProgramIconSize);
    QPainter p(&pixmap);
    PaintProgramIcon(p);
    return pixmap;
}

QPixmap AboutPicture() {
    // An old monitor showing a boot menu, the thing this program sets up.
    QPixmap pixmap = Transparent(124, 86);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);

    p.setPen(QPen(QColor(96, 96, 88), 1));
    p.setBrush(QColor(214, 208, 190));
    p.drawRoundedRect(QRectF(22.5, 0.5, 79, 66), 5, 5);
    p.drawRect(QRectF(52.5, 66.5, 19, 8));
    p.drawRoundedRect(QRectF(30.5, 74.5, 63, 10), 3, 3);

    p.setBrush(Qt::black);
    p.drawRect(QRectF(29.5, 6.5, 65, 50));
    const QColor grey(192, 192, 192);
    p.setPen(Qt::NoPen);
    for (int row = 0; row < 6; ++row) {
        const qreal y = 10 + row * 7;
        if (row == 0) {
            p.setBrush(grey);
            p.drawRect(QRectF(33, y - 1, 58, 6));
            p.setBrush(Qt::black);
        } else {
            p.setBrush(grey);
        }
        p.drawRect(QRectF(35, y + 1, 4, 2));
        p.drawRect(QRectF(42, y + 1, 14 + (row * 13) % 30, 2));
    }
    p.setBrush(QColor(0, 160, 0));
    p.drawEllipse(QRectF(88, 59, 4, 4));
    return pixmap;
}

} // namespace quorbin
