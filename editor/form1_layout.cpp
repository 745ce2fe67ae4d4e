/*
 * Constant tables describe the main window: one row per control, the window record that refers to
 * them, and the menu. A row's position is its identity: Parent holds another row's number, and
 * TForm1Logic indexes its state by the same numbers, so the rows must stand in the order of
 * TForm1Control. Form1Layout() and Form1Menu() hand the tables out without building or copying
 * them.
 */
#include "form1_layout.h"

#include "hint_texts.h"

#include <array>

namespace quorbin {

namespace {

using enum TControlKind;
using C = TForm1Control;

// This is -1, which no row can have, so it ends the climb through the parents in PlaceInWindow().
// SpinEdit1, at 288 within GroupBox1, which is itself at 8, comes out at 296 in the window.
constexpr int kWindow = kInWindow;

// clang-format off
constexpr std::array<TControlLayout, kForm1ControlCount> kControls{{
    {.Parent = kWindow, .Name = "GroupBox1", .Kind = GroupBox, .Place = {8, 0, 345, 137}, .Caption = "Boot Options", .TabOrder = 0},
    {.Parent = Row(C::GroupBox1), .Name = "CheckBox2", .Kind = CheckBox, .Place = {8, 40, 217, 17}, .Caption = "Enable startup Option keys (F5, F6, F8)", .TabOrder = 0},
    {.Parent = Row(C::GroupBox1), .Name = "CheckBox1", .Kind = CheckBox, .Place = {8, 16, 193, 17}, .Caption = "Enable F4 to start old DOS version", .TabOrder = 1},
    {.Parent = Row(C::GroupBox1), .Name = "SpinEdit1", .Kind = SpinEdit, .Place = {288, 12, 49, 22}, .Caption = "0", .TabOrder = 2},
    {.Parent = Row(C::GroupBox1), .Name = "CheckBox4", .Kind = CheckBox, .Place = {8, 64, 97, 17}, .Caption = "Start Windows", .TabOrder = 3},
    {.Parent = Row(C::GroupBox1), .Name = "CheckBox5", .Kind = CheckBox, .Place = {8, 88, 177, 17}, .Caption = "Show splash screen at startup", .TabOrder = 4},
    {.Parent = Row(C::GroupBox1), .Name = "CheckBox8", .Kind = CheckBox, .Place = {8, 112, 185, 17}, .Caption = "Load double-buffer driver", .TabOrder = 5},
    {.Parent = Row(C::GroupBox1), .Name = "Label1", .Kind = Label, .Place = {234, 16, 50, 13}, .Caption = "Boot delay"},
    {.Parent = kWindow, .Name = "GroupBox2", .Kind = GroupBox, .Place = {360, 0, 241, 113}, .Caption = "Boot Menu Options", .TabOrder = 1},
    {.Parent = Row(C::GroupBox2), .Name = "CheckBox3", .Kind = CheckBox, .Place = {8, 16, 129, 17}, .Caption = "Start with boot menu ", .TabOrder = 0},
    {.Parent = Row(C::GroupBox2), .Name = "SpinEdit2", .Kind = SpinEdit, .Place = {120, 44, 49, 22}, .Caption = "0", .TabOrder = 1},
    {.Parent = Row(C::GroupBox2), .Name = "Label2", .Kind = Label, .Place = {26, 48, 79, 13}, .Caption = "Boot menu delay"},
    {.Parent = kWindow, .Name = "RadioGroup1", .Kind = RadioGroup, .Place = {360, 120, 241, 137}, .Caption = "Menu Default Option", .TabOrder = 2},
    {.Parent = kWindow, .Name = "GroupBox3", .Kind = GroupBox, .Place = {8, 144, 345, 81}, .Caption = "Save Mode Options", .TabOrder = 3},
    {.Parent = Row(C::GroupBox3), .Name = "CheckBox6", .Kind = CheckBox, .Place = {8, 40, 167, 17}, .Caption = "Show network as menu option", .TabOrder = 0},
    {.Parent = Row(C::GroupBox3), .Name = "CheckBox7", .Kind = CheckBox, .Place = {8, 16, 225, 17}, .Caption = "Show warning when starting in save mode", .TabOrder = 1},
    {.Parent = kWindow, .Name = "Panel1", .Kind = Panel, .Place = {8, 232, 345, 65}, .Caption = " ", .TabOrder = 4},
    {.Parent = Row(C::Panel1), .Name = "Label3", .Kind = Label, .Place = {8, 8, 329, 49}, .Caption = kInitialHint, .WordWrap = true},
    {.Parent = kWindow, .Name = "BitBtn1", .Kind = BitBtn, .Place = {448, 272, 75, 25}, .Caption = "OK", .TabOrder = 5, .ToolTip = "Save changes and quit", .Glyph = TBitBtnKind::OK},
    {.Parent = kWindow, .Name = "BitBtn2", .Kind = BitBtn, .Place = {528, 272, 75, 25}, .Caption = "Cancel", .TabOrder = 6, .ToolTip = "Quit without saving changes", .Glyph = TBitBtnKind::Cancel},
    {.Parent = kWindow, .Name = "BitBtn3", .Kind = BitBtn, .Place = {368, 272, 75, 25}, .Caption = "&Defaults", .TabOrder = 7, .ToolTip = "Windows default values", .Glyph = TBitBtnKind::Retry},
}};

// ClientSizeGiven is false, so 616 x 350 is the outer size and the client area is smaller. Left
// and Top are placeholders while Centred is true. Controls is a span, which refers to the rows
// without owning them, so kControls has to live as long as this record.
constexpr TWindowLayout kForm1{.Name = "Form1",
                               .Caption = "Quorbin",
                               .Frame = TFrameKind::Sizeable,
                               .Size = {616, 350},
                               .ClientSizeGiven = false,
                               .HasMenu = true,
                               .Centred = true,
                               .Left = 0,
                               .Top = 0,
                               .Font = kClassicFont,
                               .Controls = kControls};

// Row of File1 within kMenu, the Parent of the entries in its submenu. A row inserted before File1
// would make this 1.
constexpr int kFile1 = 0;
// Parent counts rows of this array, not of kControls.
constexpr TMenuEntry kMenu[] = {
    {kWindow, "File1",              "&File",               TMenuCommand::OpenSubmenu},
    {kFile1,  "Quitwithoutsaving1", "&Quit without saving", TMenuCommand::QuitWithoutSaving},
    {kFile1,  "Exit1",              "Save and &Exit",      TMenuCommand::SaveAndExit},
    {kWindow, "Note1",              "&Note",               TMenuCommand::ShowNote},
    {kWindow, "About1",             "&About",              TMenuCommand::ShowAbout},
};
// clang-format on

} // namespace

// Each call returns the same object. TForm1Logic relies on this when it subtracts Controls.data()
// from a row's address to get the row's number.
const TWindowLayout& Form1Layout() {
    return kForm1;
}

// The span takes its length, 5, from the array, so a new menu row needs no count changed, unlike a
// new control, which needs kForm1ControlCount raised.
std::span<const TMenuEntry> Form1Menu() {
    return kMenu;
}

} // namespace quorbin
