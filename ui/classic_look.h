// The look every window and box of the Qt face takes: the classic style,
// the classic dialog font, the program's name and icon. Set on the whole
// application, so that a box made anywhere (the refusal at start among
// them) looks as the windows do.
#pragma once

namespace quorbin {

// Needs a QApplication. Does nothing the second time.
void ApplyClassicLook();

} // namespace quorbin
