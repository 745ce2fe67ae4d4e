// The main window's controls, their places, sizes, captions, tab order and
// tooltips, and its menu.
#pragma once

#include "layout.h"

#include <cstddef>

namespace quorbin {

// One per row of Form1Layout().Controls, in that order.
enum class TForm1Control {
    GroupBox1,
    CheckBox2,
    CheckBox1,
    SpinEdit1,
    CheckBox4,
    CheckBox5,
    CheckBox8,
    Label1,
    GroupBox2,
    CheckBox3,
    SpinEdit2,
    Label2,
    RadioGroup1,
    GroupBox3,
    CheckBox6,
    CheckBox7,
    Panel1,
    Label3,
    BitBtn1,
    BitBtn2,
    BitBtn3,
};
inline constexpr std::size_t kForm1ControlCount = 21;

constexpr int Row(TForm1Control control) {
    return static_cast<int>(control);
}

const TWindowLayout& Form1Layout();

// What a menu entry does; the entries with a submenu do nothing themselves.
enum class TMenuCommand { OpenSubmenu, QuitWithoutSaving, SaveAndExit, ShowNote, ShowAbout };

struct TMenuEntry {
    int Parent; // row of the entry whose submenu holds it, or kInWindow for the menu bar
    const char* Name;
    const char* Caption;
    TMenuCommand Command;
};

std::span<const TMenuEntry> Form1Menu();

} // namespace quorbin
