/*
 * Describes two windows as constant tables: one row per control with its place, caption and font,
 * and one record per window that refers to its rows. The two functions at the end hand out
 * references to these records, which live as long as the program, so a caller can keep them. Rows
 * are addressed by position, through the enums in the header, so a row can't be moved, added or
 * removed without the same change there.
 */
#include "note_about_layout.h"

#include <array>

namespace quorbin {

namespace {

using enum TControlKind;
constexpr int kWindow = kInWindow;
// The tables below store the addresses of these fonts. They stay at namespace scope because a
// constexpr table can only hold pointers to objects with static storage.
constexpr TFontSpec kImportantFont{kClassicFamily, 19, true, true};
constexpr TFontSpec kProductFont{kClassicFamily, 19, true};
constexpr TFontSpec kMakerFont{kClassicFamily, 13, true};
constexpr TFontSpec kSmallBoldFont{kClassicFamily, 11, true};

// The order is that of TForm2Control, not of the label numbers: Label6 stands between Label3 and
// Label4, as it does from top to bottom in the window. A row beyond kForm2ControlCount doesn't
// compile, but one too few does and leaves an empty last row, so change the count and the enum
// together with the table.
constexpr std::array<TControlLayout, kForm2ControlCount> kNoteControls{{
    {.Parent = kWindow,
     .Name = "Label1",
     .Kind = Label,
     .Place = {8, 8, 87, 24},
     .Caption = "Important",
     .Font = &kImportantFont,
     .Black = true},
    {.Parent = kWindow,
     .Name = "Label2",
     .Kind = Label,
     .Place = {8, 40, 409, 33},
     .Caption = "Quorbin is a util to edit MS-DOS savely. But, remember you are editting a system "
                "file, so be carefull and notn't do things you do not know the effect of!",
     .WordWrap = true},
    {.Parent = kWindow,
     .Name = "Label3",
     .Kind = Label,
     .Place = {8, 72, 417, 41},
     .Caption = "The use of this editor is at YOUR OWN RISK. You can not hold the author of this "
                "program resposible for any damage done to your computer and data on it as result "
                "of using Quorbin.",
     .WordWrap = true},
    {.Parent = kWindow,
     .Name = "Label6",
     .Kind = Label,
     .Place = {8, 112, 417, 17},
     .Caption = "If you don't agree with these terms, don't use this program and press Cancel now.",
     .WordWrap = true},
    {.Parent = kWindow,
     .Name = "Label4",
     .Kind = Label,
     .Place = {8, 136, 417, 49},
     .Caption =
         "To help you in case the changes have a negative effect at your system Quorbin makes a "
         "backup named MS-DOS.BAK in your C:\\ root. To restore it turn the attributes Hidden and "
         "Read Only of MS-DOS.SYS off using Windows Explorer or DOS attrib.",
     .WordWrap = true},
    {.Parent = kWindow,
     .Name = "Label5",
     .Kind = Label,
     .Place = {8, 184, 417, 33},
     .Caption = "You'll see some hints at the bottom of the window when you move your move over "
                "the checkboxes.",
     .WordWrap = true},
    {.Parent = kWindow,
     .Name = "BitBtn1",
     .Kind = BitBtn,
     .Place = {176, 224, 75, 25},
     .Caption = "OK",
     .TabOrder = 0,
     .Glyph = TBitBtnKind::OK},
}};

// Children name their parent by its row number, here 0 for Panel1. Taking it from the enum keeps
// the two in step as long as the enum and the table have the same order.
constexpr int kPanel = Row(TAboutBoxControl::Panel1);
// The panel comes before the rows that name it as their parent. It ends at 8 + 217 = 225 from the
// top, and the OK button, a child of the window itself, starts below it at 234.
constexpr std::array<TControlLayout, kAboutBoxControlCount> kAboutControls{{
    {.Parent = kWindow, .Name = "Panel1", .Kind = Panel, .Place = {8, 8, 281, 217}, .Caption = ""},
    {.Parent = kPanel,
     .Name = "ProgramIcon",
     .Kind = Image,
     .Place = {8, 8, 32, 32},
     .Caption = "",
     .Centred = true,
     .Picture = TPicture::ProgramIcon},
    {.Parent = kPanel,
     .Name = "ProductName",
     .Kind = Label,
     .Place = {48, 3, 142, 24},
     .Caption = "Quorbin",
     .Font = &kProductFont,
     .Black = true},
    {.Parent = kPanel,
     .Name = "Version",
     .Kind = Label,
     .Place = {48, 29, 72, 13},
     .Caption = "Version 1.00",
     .Font = &kSmallBoldFont,
     .Black = true},
    {.Parent = kPanel,
     .Name = "Label3",
     .Kind = Label,
     .Place = {48, 40, 60, 16},
     .Caption = "Freeware"},
    {.Parent = kPanel,
     .Name = "MakerLine1",
     .Kind = Label,
     .Place = {8, 77, 265, 20},
     .Caption = "Boot settings editor for Windows 9x",
     .Font = &kMakerFont,
     .Centred = true,
     .Black = true},
    {.Parent = kPanel,
     .Name = "Image1",
     .Kind = Image,
     .Place = {80, 96, 124, 86},
     .Caption = "",
     .Centred = true,
     .Picture = TPicture::AboutPicture},
    {.Parent = kPanel,
     .Name = "MakerLine2",
     .Kind = Label,
     .Place = {8, 184, 185, 17},
     .Caption = "Edits [Options] of MSDOS.SYS",
     .Font = &kSmallBoldFont,
     .Black = true},
    {.Parent = kPanel,
     .Name = "MakerLine3",
     .Kind = Label,
     .Place = {8, 200, 152, 13},
     .Caption = "Written in C++",
     .Font = &kSmallBoldFont,
     .Black = true},
    {.Parent = kWindow,
     .Name = "OKButton",
     .Kind = BitBtn,
     .Place = {111, 234, 77, 27},
     .Caption = "OK",
     .TabOrder = 1,
     .Glyph = TBitBtnKind::OK,
     .Font = &kSmallBoldFont},
}};

// The size is the outer one, so frame and title bar come off before the controls are laid out: 435
// by 285 leaves 427 by 258, enough for the OK button, which ends at 224 + 25 = 249.
constexpr TWindowLayout kForm2{.Name = "Form2",
                               .Caption = "Form2",
                               .Frame = TFrameKind::Sizeable,
                               .Size = {435, 285},
                               .ClientSizeGiven = false,
                               .HasMenu = false,
                               .Centred = false,
                               .Left = 200,
                               .Top = 107,
                               .Font = kClassicFont,
                               .Controls = kNoteControls};

// Here the size is already the client area, 298 by 267, and nothing is taken off. The OK button
// ends at 234 + 27 = 261.
constexpr TWindowLayout kAboutBox{.Name = "AboutBox",
                                  .Caption = "About Tovarin",
                                  .Frame = TFrameKind::Dialog,
                                  .Size = {298, 267},
                                  .ClientSizeGiven = true,
                                  .HasMenu = false,
                                  .Centred = true,
                                  .Left = 0,
                                  .Top = 0,
                                  .Font = TFontSpec{kSystemFamily, 13},
                                  .Controls = kAboutControls};

} // namespace

const TWindowLayout& Form2Layout() {
    return kForm2;
}

const TWindowLayout& AboutBoxLayout() {
    return kAboutBox;
}

} // namespace quorbin
