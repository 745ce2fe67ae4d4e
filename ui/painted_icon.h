// An icon that runs its painting only when it is shown, at the size it is
// shown: a window that is built but not yet shown draws none of its glyphs.
#pragma once

#include <QIcon>
#include <QSize>

#include <functional>

class QPainter;

namespace quorbin {

// PAINT draws the picture into a square or rectangle of DESIGNSIZE at the
// origin; it is scaled to any other size.
QIcon PaintedIcon(QSize designSize, std::function<void(QPainter&)> paint);

} // namespace quorbin
