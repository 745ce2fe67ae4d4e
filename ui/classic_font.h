// The font of the windows: the classic dialog font, or a stand-in for it.
#pragma once

#include <QFont>

namespace quorbin {

// "MS Sans Serif" at the given character height in pixels. Where that face is
// not installed, a narrow sans-serif face stands in, one pixel smaller, so
// that every caption and hint still fits the box laid out for the classic
// face.
QFont ClassicFont(int pixelHeight, bool bold = false, bool underline = false);

} // namespace quorbin
