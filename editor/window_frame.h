// The client area a window's table is laid out in. A table gives either the
// client size itself or the outer size of a window with the classic frame:
// 4 pixels of frame on each side, a title bar of 19 and a menu line of 19
// where there is a menu. Each face then wraps its own frame around the
// client area, so that every control fits whatever the frame looks like.
#pragma once

#include "layout.h"

namespace quorbin {

TSize ClientSizeOf(const TWindowLayout& window);

} // namespace quorbin
