#include "note_about_layout.h"

#include <array>

namespace quorbin {

namespace {

using enum TControlKind;
constexpr int kWindow = kInWindow;
constexpr TFontSpec kImportantFont{kClassicFamily, 19, true, true};
constexpr TFontSpec kProductFont{kClassicFamily, 19, true};
constexpr TFontSpec kMakerFont{kClassicFamily, 13, true};
constexpr TFontSpec kSmallBoldFont{kClassicFamily, 11, true};

// clang-format off
constexpr std::array<TControlLayout, kForm2ControlCount> kNoteControls{{
    {kWindow, "Label1", Label, {8, 8, 87, 24}, "Important", kNoTabStop, nullptr, TBitBtnKind::None,
     &kImportantFont, false, false, true},
    {kWindow, "Label2", Label, {8, 40, 409, 33},
     "Quorbin is a util to edit MS-DOS savely. But, remember you are editting a system file, so be "
     "carefull and notn't do things you do not know the effect of!",
     kNoTabStop, nullptr, TBitBtnKind::None, nullptr, true},
    {kWindow, "Label3", Label, {8, 72, 417, 41},
     "The use of this editor is at YOUR OWN RISK. You can not hold the author of this program "
     "resposible for any damage done to your computer and data on it as result of using Quorbin.",
     kNoTabStop, nullptr, TBitBtnKind::None, nullptr, true},
    {kWindow, "Label6", Label, {8, 112, 417, 17},
     "If you don't agree with these terms, don't use this program and press Cancel now.",
     kNoTabStop, nullptr, TBitBtnKind::None, nullptr, true},
    {kWindow, "Label4", Label, {8, 136, 417, 49},
     "To help you in case the changes have a negative effect at your system Quorbin makes a backup "
     "named MS-DOS.BAK in your C:\\ root. To restore it turn the attributes Hidden and Read Only of "
     "MS-DOS.SYS off using Windows Explorer or DOS attrib.",
     kNoTabStop, nullptr, TBitBtnKind::None, nullptr, true},
    {kWindow, "Label5", Label, {8, 184, 417, 33},
     "You'll see some hints at the bottom of the window when you move your move over the "
     "checkboxes.",
     kNoTabStop, nullptr, TBitBtnKind::None, nullptr, true},
    {kWindow, "BitBtn1", BitBtn, {176, 224, 75, 25}, "OK", 0, nullptr, TBitBtnKind::OK},
}};

constexpr int kPanel = Row(TAboutBoxControl::Panel1);
constexpr std::array<TControlLayout, kAboutBoxControlCount> kAboutControls{{
    {kWindow, "Panel1", Panel, {8, 8, 281, 217}, ""},
    {kPanel, "ProgramIcon", Image, {8, 8, 32, 32}, "", kNoTabStop, nullptr, TBitBtnKind::None,
     nullptr, false, true, false, TPicture::ProgramIcon},
    {kPanel, "ProductName", Label, {48, 3, 142, 24}, "Quorbin", kNoTabStop, nullptr,
     TBitBtnKind::None, &kProductFont, false, false, true},
    {kPanel, "Version", Label, {48, 29, 72, 13}, "Version 1.00", kNoTabStop, nullptr,
     TBitBtnKind::None, &kSmallBoldFont, false, false, true},
    {kPanel, "Label3", Label, {48, 40, 60, 16}, "Freeware"},
    {kPanel, "MakerLine1", Label, {8, 77, 265, 20}, "Boot settings editor for Windows 9x",
     kNoTabStop, nullptr, TBitBtnKind::None, &kMakerFont, false, true, true},
    {kPanel, "Image1", Image, {80, 96, 124, 86}, "", kNoTabStop, nullptr, TBitBtnKind::None,
     nullptr, false, true, false, TPicture::AboutPicture},
    {kPanel, "MakerLine2", Label, {8, 184, 185, 17}, "Edits [Options] of MSDOS.SYS", kNoTabStop,
     nullptr, TBitBtnKind::None, &kSmallBoldFont, false, false, true},
    {kPanel, "MakerLine3", Label, {8, 200, 152, 13}, "Written in C++", kNoTabStop, nullptr,
     TBitBtnKind::None, &kSmallBoldFont, false, false, true},
    {kWindow, "OKButton", BitBtn, {111, 234, 77, 27}, "OK", 1, nullptr, TBitBtnKind::OK,
     &kSmallBoldFont},
}};
// clang-format on

constexpr TWindowLayout kForm2{
    "Form2", "Form2", TFrameKind::Sizeable, {435, 285},   false, false, false,
    200,     107,     kClassicFont,         kNoteControls};

constexpr TWindowLayout kAboutBox{"AboutBox",
                                  "About Tovarin",
                                  TFrameKind::Dialog,
                                  {298, 267},
                                  true,
                                  false,
                                  true,
                                  0,
                                  0,
                                  TFontSpec{kSystemFamily, 13},
                                  kAboutControls};

} // namespace

const TWindowLayout& Form2Layout() {
    return kForm2;
}

const TWindowLayout& AboutBoxLayout() {
    return kAboutBox;
}

} // namespace quorbin
