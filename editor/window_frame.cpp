/*
 * Gives a window's client area: a client size passes through unchanged, an outer size loses its
 * classic borders, so 435 by 285 without a menu becomes 427 by 258.
 */
#include "window_frame.h"

namespace quorbin {

namespace {
constexpr int kClassicFrame = 4;
constexpr int kClassicTitleBar = 19;
constexpr int kClassicMenuLine = 19;
} // namespace

TSize ClientSizeOf(const TWindowLayout& window) {
    if (window.ClientSizeGiven)
        return window.Size;
    return {window.Size.Width - 2 * kClassicFrame, window.Size.Height - 2 * kClassicFrame -
                                                       kClassicTitleBar -
                                                       (window.HasMenu ? kClassicMenuLine : 0)};
}

} // namespace quorbin
