// The program's own pictures, drawn in code so that they scale and need no
// image files: button glyphs, the program icon and the About picture. The
// icon files that are installed for the desktop are rendered from this same
// drawing at build time.
#pragma once

#include <QPixmap>

class QPainter;

namespace quorbin {

enum class TBitBtnKind { OK, Cancel, Retry };

QPixmap ButtonGlyph(TBitBtnKind kind); // 16 x 16
constexpr int kProgramIconSize = 32;

// Paints the program icon into a kProgramIconSize square; scale the painter
// for any other size.
void PaintProgramIcon(QPainter& p);
QPixmap ProgramIcon();  // kProgramIconSize square
QPixmap AboutPicture(); // 124 x 86

} // namespace quorbin
