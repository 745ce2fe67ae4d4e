// What the hint panel of the main window says about each setting.
#pragma once

#include <span>

namespace quorbin {

struct THintText {
    const char* Control; // object name of the control the mouse passes over
    const char* Text;
};

// The one table of hover texts, one row per setting's control.
std::span<const THintText> HoverHints();

extern const char* const kInitialHint;
// Shown whenever the double-buffer box changes state; hovering over it shows
// its row of HoverHints() instead.
extern const char* const kDoubleBufferClickHint;

} // namespace quorbin
