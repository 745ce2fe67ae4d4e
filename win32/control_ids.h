// The control ids of the windows: one per row of a window's table, and one
// per entry of the main window's radio group. The window tests find the
// controls by them.
#pragma once

namespace quorbin {

inline constexpr int kFirstControlId = 100;
inline constexpr int kFirstRadioEntryId = 900;

constexpr int ControlIdOfRow(int row) {
    return kFirstControlId + row;
}

constexpr int RadioEntryId(int entry) {
    return kFirstRadioEntryId + entry;
}

} // namespace quorbin
