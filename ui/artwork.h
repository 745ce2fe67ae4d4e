// The program's own pictures, drawn in code so that they scale and need no
// image files: button glyphs, the program icon and the About picture.
#pragma once

#include <QPixmap>

namespace quorbin {

enum class TBitBtnKind { OK, Cancel, Retry };

QPixmap ButtonGlyph(TBitBtnKind kind); // 16 x 16
QPixmap ProgramIcon();                 // 32 x 32
QPixmap AboutPicture();                // 124 x 86

} // namespace quorbin
