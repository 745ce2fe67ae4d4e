#include "form1_layout.h"

#include "hint_texts.h"

#include <array>

namespace quorbin {

namespace {

using enum TControlKind;
using C = TForm1Control;

constexpr int kWindow = kInWindow;

// clang-format off
constexpr std::array<TControlLayout, kForm1ControlCount> kControls{{
    {kWindow,         "GroupBox1",   GroupBox,   {8, 0, 345, 137},    "Boot Options", 0},
    {Row(C::GroupBox1), "CheckBox2", CheckBox,   {8, 40, 217, 17},    "Enable startup Option keys (F5, F6, F8)", 0},
    {Row(C::GroupBox1), "CheckBox1", CheckBox,   {8, 16, 193, 17},    "Enable F4 to start old DOS version", 1},
    {Row(C::GroupBox1), "SpinEdit1", SpinEdit,   {288, 12, 49, 22},   "0", 2},
    {Row(C::GroupBox1), "CheckBox4", CheckBox,   {8, 64, 97, 17},     "Start Windows", 3},
    {Row(C::GroupBox1), "CheckBox5", CheckBox,   {8, 88, 177, 17},    "Show splash screen at startup", 4},
    {Row(C::GroupBox1), "CheckBox8", CheckBox,   {8, 112, 185, 17},   "Load double-buffer driver", 5},
    {Row(C::GroupBox1), "Label1",    Label,      {234, 16, 50, 13},   "Boot delay"},
    {kWindow,         "GroupBox2",   GroupBox,   {360, 0, 241, 113},  "Boot Menu Options", 1},
    {Row(C::GroupBox2), "CheckBox3", CheckBox,   {8, 16, 129, 17},    "Start with boot menu ", 0},
    {Row(C::GroupBox2), "SpinEdit2", SpinEdit,   {120, 44, 49, 22},   "0", 1},
    {Row(C::GroupBox2), "Label2",    Label,      {26, 48, 79, 13},    "Boot menu delay"},
    {kWindow,         "RadioGroup1", RadioGroup, {360, 120, 241, 137}, "Menu Default Option", 2},
    {kWindow,         "GroupBox3",   GroupBox,   {8, 144, 345, 81},   "Save Mode Options", 3},
    {Row(C::GroupBox3), "CheckBox6", CheckBox,   {8, 40, 167, 17},    "Show network as menu option", 0},
    {Row(C::GroupBox3), "CheckBox7", CheckBox,   {8, 16, 225, 17},    "Show warning when starting in save mode", 1},
    {kWindow,         "Panel1",      Panel,      {8, 232, 345, 65},   " ", 4},
    {Row(C::Panel1),  "Label3",      Label,      {8, 8, 329, 49},     kInitialHint, kNoTabStop, nullptr,
     TBitBtnKind::None, nullptr, true},
    {kWindow,         "BitBtn1",     BitBtn,     {448, 272, 75, 25},  "OK", 5, "Save changes and quit",
     TBitBtnKind::OK},
    {kWindow,         "BitBtn2",     BitBtn,     {528, 272, 75, 25},  "Cancel", 6, "Quit without saving changes",
     TBitBtnKind::Cancel},
    {kWindow,         "BitBtn3",     BitBtn,     {368, 272, 75, 25},  "&Defaults", 7, "Windows default values",
     TBitBtnKind::Retry},
}};

constexpr TWindowLayout kForm1{
    "Form1", "Quorbin", TFrameKind::Sizeable, {616, 350}, false, true, true, 0, 0,
    kClassicFont, kControls};

constexpr int kFile1 = 0;
constexpr TMenuEntry kMenu[] = {
    {kWindow, "File1",              "&File",               TMenuCommand::OpenSubmenu},
    {kFile1,  "Quitwithoutsaving1", "&Quit without saving", TMenuCommand::QuitWithoutSaving},
    {kFile1,  "Exit1",              "Save and &Exit",      TMenuCommand::SaveAndExit},
    {kWindow, "Note1",              "&Note",               TMenuCommand::ShowNote},
    {kWindow, "About1",             "&About",              TMenuCommand::ShowAbout},
};
// clang-format on

} // namespace

const TWindowLayout& Form1Layout() {
    return kForm1;
}

std::span<const TMenuEntry> Form1Menu() {
    return kMenu;
}

} // namespace quorbin
