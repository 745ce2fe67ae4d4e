// What the hint panel of the main window says about each setting.
#pragma once

#include <span>

namespace quorbin {

enum class TForm1Control;

struct THintText {
    TForm1Control Control; // the control the mouse passes over
    const char* Text;
};

// The one table of hover texts, one row per setting's control.
std::span<const THintText> HoverHints();

// The hover text of a control; nullptr for the controls that set none.
const char* HoverHintOf(TForm1Control control);

inline constexpr const char* kInitialHint =
    "Move your mouse over an item to read more details about it.";

// Shown whenever the double-buffer box changes state; hovering over it shows
// its row of HoverHints() instead.
inline constexpr const char* kDoubleBufferClickHint =
    "This option enables the loading of a double-buffer driver for a SCSI controller. Leave "
    "unchecked if you don't have a SCSI controller.";

} // namespace quorbin
