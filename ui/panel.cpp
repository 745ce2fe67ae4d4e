/*
 * A panel that paints its own frame and caption in place of QFrame's painting.
 */
#include "panel.h"

#include <QPainter>
#include <qdrawutil.h>

namespace quorbin {

TPanel::TPanel(const QString& caption, QWidget* parent) : QFrame(parent), caption_(caption) {
    // Two bevels of one pixel each take 2 pixels on every side.
    setContentsMargins(2, 2, 2, 2);
}

void TPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    qDrawShadePanel(&painter, rect(), palette(), true, 1);
    qDrawShadePanel(&painter, rect().adjusted(1, 1, -1, -1), palette(), false, 1);
    painter.drawText(rect(), Qt::AlignCenter, caption_);
}

} // namespace quorbin
