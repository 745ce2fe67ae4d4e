#include "picture_view.h"

#include "artwork.h"

#include <QPainter>

namespace quorbin {

TPictureView::TPictureView(TPicture picture, QWidget* parent)
    : QWidget(parent), picture_(picture) {}

void TPictureView::paintEvent(QPaintEvent*) {
    const TDrawing drawing = DrawingOf(picture_);
    QPainter painter(this);
    // Centred, at its own size, as a picture control shows a picture.
    painter.translate((width() - drawing.Width) / 2, (height() - drawing.Height) / 2);
    PaintDrawing(painter, drawing);
}

} // namespace quorbin
