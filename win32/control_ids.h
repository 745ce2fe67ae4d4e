// The control ids of the windows: one per row of a window's table, one per
// entry of the main window's radio group, and one per entry of its menu. The
// window tests find the controls and menu entries by them.
#pragma once

namespace quorbin {

inline constexpr int kFirstControlId = 100;
inline constexpr int kFirstRadioEntryId = 900;
inline constexpr int kFirstMenuEntryId = 2000;

constexpr int ControlIdOfRow(int row) {
    return kFirstControlId + row;
}

constexpr int RadioEntryId(int entry) {
    return kFirstRadioEntryId + entry;
}

// `entry`: the row of the main window's menu table.
constexpr int MenuEntryId(int entry) {
    return kFirstMenuEntryId + entry;
}

} // namespace quorbin
