// The program's own pictures, painted with Qt from the shared drawings so
// that they scale and need no image files: button glyphs, the program icon
// and the About picture. The icon files that are installed for the desktop
// are rendered from this same drawing at build time.
#pragma once

#include "drawings.h"

#include <QIcon>
#include <QPixmap>

class QPainter;

namespace quorbin {

// Paints the drawing into the rectangle of its own size at the origin;
// scale the painter for any other size.
void PaintDrawing(QPainter& p, const TDrawing& drawing);

// Painted when the button is, at the size it is shown.
QIcon ButtonGlyph(TBitBtnKind kind);

// Paints the program icon into a kProgramIconSize square; scale the painter
// for any other size.
void PaintProgramIcon(QPainter& p);
QPixmap ProgramIcon(); // kProgramIconSize square

} // namespace quorbin
