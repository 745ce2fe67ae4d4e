// Whether a window could be wanted at all: the start of a window decides it
// before it loads Qt, so that a program started without X or Wayland says so
// in a line of its own instead of letting Qt abort.
#pragma once

#include <string>

namespace quorbin {

// True when the environment names a display (DISPLAY or WAYLAND_DISPLAY) or
// a Qt platform of its own (QT_QPA_PLATFORM, as offscreen for the tests).
// Whether the display named can be reached is found only when Qt connects.
bool DisplayNamed();

// The line that says a window needs a display and how to do without one,
// naming the display the environment gives, if any.
std::string NoDisplayText();

// The exit status when no window could be opened.

} // namespace quorbin
