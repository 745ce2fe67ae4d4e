// Shows a window with its whole frame, title bar included, in the middle of
// the available area of its screen (the screen less the taskbar and other
// panels that the desktop reserves).
#pragma once

class QWidget;

namespace quorbin {

// Until the window manager has framed the window its frame is unknown, and
// the client area is centred; once the frame is known the window moves so
// that the frame is centred.
void ShowCentred(QWidget* window);

} // namespace quorbin
