// quorbin.exe in a real window, driven from outside, on a scratch copy of the
// typical Windows 98 system file at the root of drive Q:.

#include "control_ids.h"
#include "form1_layout.h"
#include "hint_texts.h"
#include "image_formats.h"
#include "program_run.h"
#include "running_editor.h"
#include "test_files.h"
#include "win32_text.h"
#include "windows_drive.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <span>
#include <sstream>
#include <stdexcept>

namespace quorbin::test {

namespace {

using C = TForm1Control;

std::optional<std::string> OptionValue(const std::string& systemFile, const std::string& key) {
    std::istringstream lines(systemFile);
    bool inOptions = false;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line.front() == '[')
            inOptions = line == "[Options]";
        else if (inOptions && line.starts_with(key + "="))
            return line.substr(key.size() + 1);
    }
    return std::nullopt;
}

class WindowsWindow : public testing::Test {
protected:
    void SetUp() override {
        drive_ = ScratchDrive();
        ClearScratchDriveRoot();
        WriteBytes(SystemFile(), Windows98SystemFile());
        editor_ = std::make_unique<TRunningEditor>();
    }
    void TearDown() override {
        editor_.reset();
        ClearScratchDriveRoot();
    }
    TRunningEditor& Editor() { return *editor_; }
    HWND Control(C control) { return editor_->Control(control); }
    std::string Hint() { return TRunningEditor::Text(Control(C::Label3)); }
    std::filesystem::path SystemFile() const { return drive_ / "MSDOS.SYS"; }
    std::string Saved(const char* key) {
        return OptionValue(ReadBytes(SystemFile()), key).value_or("(missing)");
    }

    std::filesystem::path drive_;

private:
    std::unique_ptr<TRunningEditor> editor_;
};

TEST_F(WindowsWindow, ShowsTheTypicalWindows98FileAndKeepsItAsFound) {
    EXPECT_EQ(TRunningEditor::Text(Editor().Window()), "Quorbin");
    const std::pair<C, bool> boxes[] = {
        {C::CheckBox1, true}, {C::CheckBox2, true},  {C::CheckBox3, false}, {C::CheckBox4, true},
        {C::CheckBox5, true}, {C::CheckBox6, false}, {C::CheckBox7, true},  {C::CheckBox8, true}};
    for (const auto& [box, checked] : boxes)
        EXPECT_EQ(TRunningEditor::Checked(Control(box)), checked) << Row(box);
    EXPECT_EQ(TRunningEditor::Text(Control(C::SpinEdit1)), "2");
    EXPECT_EQ(TRunningEditor::Text(Control(C::SpinEdit2)), "30");
    EXPECT_EQ(Editor().VisibleEntries(), 6);
    EXPECT_EQ(Editor().SelectedEntry(), 0);
    EXPECT_EQ(TRunningEditor::Text(Editor().RadioEntry(3)), "Confirming every step");
    // DoubleBuffer=1 ran the box's click action while the window was filled.
    EXPECT_EQ(Hint(), kDoubleBufferClickHint);
    EXPECT_EQ(ReadBytes(drive_ / "MSDOS.BAK"), Windows98SystemFile());
}

struct TPlaceRow {
    C Control;
    RECT Place;       // left, top, right, bottom in the window's client area at 96 dpi
    const char* Text; // nullptr: not a fixed text
};

// The table's places, each control's within the window itself.
// clang-format off
const TPlaceRow kPlaces[] = {
    {C::GroupBox1,   {8, 0, 353, 137},     "Boot Options"},
    {C::CheckBox2,   {16, 40, 233, 57},    "Enable startup Option keys (F5, F6, F8)"},
    {C::CheckBox1,   {16, 16, 209, 33},    "Enable F4 to start old DOS version"},
    {C::SpinEdit1,   {296, 12, 345, 34},   nullptr},
    {C::CheckBox4,   {16, 64, 113, 81},    "Start Windows"},
    {C::CheckBox5,   {16, 88, 193, 105},   "Show splash screen at startup"},
    {C::CheckBox8,   {16, 112, 201, 129},  "Load double-buffer driver"},
    {C::GroupBox2,   {360, 0, 601, 113},   "Boot Menu Options"},
    {C::CheckBox3,   {368, 16, 497, 33},   "Start with boot menu "},
    {C::SpinEdit2,   {480, 44, 529, 66},   nullptr},
    {C::RadioGroup1, {360, 120, 601, 257}, "Menu Default Option"},
    {C::GroupBox3,   {8, 144, 353, 225},   "Save Mode Options"},
    {C::CheckBox6,   {16, 184, 183, 201},  "Show network as menu option"},
    {C::CheckBox7,   {16, 160, 241, 177},  "Show warning when starting in save mode"},
    {C::Panel1,      {8, 232, 353, 297},   nullptr},
    {C::Label3,      {16, 240, 345, 289},  nullptr},
    {C::BitBtn1,     {448, 272, 523, 297}, "OK"},
    {C::BitBtn2,     {528, 272, 603, 297}, "Cancel"},
    {C::BitBtn3,     {368, 272, 443, 297}, "&Defaults"},
};
// clang-format on

// Where a window lies within the client area of `window`.
RECT PlaceIn(HWND window, HWND control) {
    RECT place{};
    ::GetWindowRect(control, &place);
    ::MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&place), 2);
    return place;
}

// The up-down buttons that belong to a spin edit's edit box.
HWND UpDownOf(HWND edit) {
    for (HWND sibling = ::GetWindow(::GetParent(edit), GW_CHILD); sibling;
         sibling = ::GetWindow(sibling, GW_HWNDNEXT)) {
        wchar_t className[64] = L"";
        ::GetClassNameW(sibling, className, 64);
        if (std::wstring(className) == UPDOWN_CLASSW &&
            reinterpret_cast<HWND>(::SendMessageW(sibling, UDM_GETBUDDY, 0, 0)) == edit)
            return sibling;
    }
    return nullptr;
}

std::string Describe(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " to " + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

TEST_F(WindowsWindow, ControlsSitWhereTheTableSays) {
    HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSX);
    ::ReleaseDC(nullptr, screen);
    auto scaled = [dpi](const RECT& r) {
        return RECT{::MulDiv(r.left, dpi, 96), ::MulDiv(r.top, dpi, 96), ::MulDiv(r.right, dpi, 96),
                    ::MulDiv(r.bottom, dpi, 96)};
    };
    for (const TPlaceRow& row : kPlaces) {
        SCOPED_TRACE(Form1Layout().Controls[Row(row.Control)].Name);
        HWND control = Control(row.Control);
        ASSERT_NE(control, nullptr);
        RECT place = PlaceIn(Editor().Window(), control);
        // A spin edit is its edit box and the up-down buttons beside it.
        if (HWND upDown = UpDownOf(control)) {
            const RECT buttons = PlaceIn(Editor().Window(), upDown);
            ::UnionRect(&place, &place, &buttons);
        }
        EXPECT_EQ(Describe(place), Describe(scaled(row.Place)));
        if (row.Text) {
            EXPECT_EQ(TRunningEditor::Text(control), row.Text);
        }
    }
}

TEST_F(WindowsWindow, MovingTheMouseOverASettingShowsItsHint) {
    Editor().MoveMouseOver(Control(C::CheckBox1));
    EXPECT_EQ(Hint(), HoverHintOf(C::CheckBox1));
    Editor().MoveMouseOver(Control(C::Label2));
    EXPECT_EQ(Hint(), HoverHintOf(C::Label2));
    Editor().MoveMouseOver(Control(C::BitBtn3)); // no text of its own
    EXPECT_EQ(Hint(), HoverHintOf(C::Label2));
}

// A click with the mouse on the double-buffer box shows the text of the
// change, not the hover text the box shows, until the mouse really moves: a
// report of the pointer where it already was is no move.
TEST_F(WindowsWindow, AMouseClickOnTheDoubleBufferBoxKeepsTheTextOfTheChange) {
    HWND box = Control(C::CheckBox8);
    for (const bool checkedAfter : {false, true}) {
        SCOPED_TRACE(checkedAfter ? "checking" : "unchecking");
        Editor().MoveMouseOver(box);
        ASSERT_EQ(Hint(), HoverHintOf(C::CheckBox8));
        Editor().MouseClickAt(TRunningEditor::Middle(box));
        ASSERT_EQ(TRunningEditor::Checked(box), checkedAfter);
        EXPECT_EQ(Hint(), kDoubleBufferClickHint);
        // The mouse reports the pointer where it was: no move.
        Editor().MouseMoveTo(TRunningEditor::Middle(box));
        EXPECT_EQ(Hint(), kDoubleBufferClickHint);
    }
    Editor().MoveMouseOver(box); // a real move shows the hover text again
    EXPECT_EQ(Hint(), HoverHintOf(C::CheckBox8));
}

struct TArrowCase {
    const char* Name;
    C SpinEdit;
    int Half; // -1: the upper arrow, 1: the lower one
    const char* Text;
    friend void PrintTo(const TArrowCase& c, std::ostream* out) { *out << c.Name; }
};

class WindowsSpinArrows : public WindowsWindow, public testing::WithParamInterface<TArrowCase> {};

TEST_P(WindowsSpinArrows, TheUpperArrowRaisesTheValueAndTheLowerOneLowersIt) {
    HWND edit = Control(GetParam().SpinEdit);
    HWND upDown = UpDownOf(edit);
    ASSERT_NE(upDown, nullptr);
    RECT arrows{};
    ::GetWindowRect(upDown, &arrows);
    const POINT middle = TRunningEditor::Middle(upDown);
    const int quarter = (arrows.bottom - arrows.top) / 4;
    Editor().MouseClickAt({middle.x, middle.y + GetParam().Half * quarter});
    EXPECT_EQ(TRunningEditor::Text(edit), GetParam().Text);
    ::PostMessageW(Editor().Window(), WM_COMMAND, IDOK, 0);
    ASSERT_EQ(Editor().WaitForExit(), 0u);
    const char* key = GetParam().SpinEdit == C::SpinEdit1 ? "BootDelay" : "BootMenuDelay";
    EXPECT_EQ(Saved(key), GetParam().Text);
}

INSTANTIATE_TEST_SUITE_P(Arrows, WindowsSpinArrows,
                         testing::Values(TArrowCase{"BootDelayUp", C::SpinEdit1, -1, "3"},
                                         TArrowCase{"BootDelayDown", C::SpinEdit1, 1, "1"},
                                         TArrowCase{"MenuDelayUp", C::SpinEdit2, -1, "31"},
                                         TArrowCase{"MenuDelayDown", C::SpinEdit2, 1, "29"}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(WindowsWindow, TickingTheNetworkMovesTheSelectionToTheSameEntry) {
    Editor().Click(Editor().RadioEntry(3)); // "Confirming every step"
    Editor().Click(Control(C::CheckBox6));
    EXPECT_EQ(Editor().VisibleEntries(), 7);
    EXPECT_EQ(Editor().SelectedEntry(), 4);
    EXPECT_EQ(TRunningEditor::Text(Editor().RadioEntry(4)), "Confirming every step");
    Editor().Click(Control(C::CheckBox6));
    EXPECT_EQ(Editor().VisibleEntries(), 6);
    EXPECT_EQ(Editor().SelectedEntry(), 3);
}

TEST_F(WindowsWindow, DefaultsPutTheWindowsValuesIntoTheControlsOnly) {
    Editor().Click(Control(C::CheckBox6));
    Editor().Click(Control(C::BitBtn3));
    EXPECT_FALSE(TRunningEditor::Checked(Control(C::CheckBox1)));
    EXPECT_FALSE(TRunningEditor::Checked(Control(C::CheckBox8)));
    EXPECT_TRUE(TRunningEditor::Checked(Control(C::CheckBox6))); // keeps its state
    EXPECT_EQ(Editor().VisibleEntries(), 7);
    EXPECT_EQ(ReadBytes(SystemFile()), Windows98SystemFile());
}

TEST_F(WindowsWindow, EnterSavesWithTheCopiesAndTheProtectionAndEnds) {
    Editor().Click(Control(C::CheckBox1)); // BootMulti off
    ::SendMessageW(Control(C::SpinEdit2), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"45"));
    Editor().Click(Control(C::CheckBox6));
    Editor().PressKey(VK_RETURN);
    ASSERT_EQ(Editor().WaitForExit(), 0u);

    EXPECT_EQ(Saved("BootMulti"), "0");
    EXPECT_EQ(Saved("BootMenuDelay"), "45");
    EXPECT_EQ(Saved("Network"), "1");
    EXPECT_EQ(Saved("BootMenuDefault"), "1");
    EXPECT_EQ(Saved("AutoScan"), "1"); // other keys stay
    EXPECT_EQ(ReadBytes(drive_ / "MSDOS.BAK"), Windows98SystemFile());
    EXPECT_EQ(ReadBytes(drive_ / "MSDOS.INI"), Windows98SystemFile());
    EXPECT_EQ(AttributesOf(SystemFile()), 0x27u);
}

// Chooses the entry of the main window's menu that does `command`, as a
// click on it does.
void ChooseMenuEntry(HWND window, TMenuCommand command) {
    const std::span<const TMenuEntry> menu = Form1Menu();
    const auto entry =
        std::ranges::find(menu, command, [](const TMenuEntry& each) { return each.Command; });
    ASSERT_NE(entry, menu.end());
    ::PostMessageW(window, WM_COMMAND, MenuEntryId(static_cast<int>(entry - menu.begin())), 0);
}

struct TQuitCase {
    const char* Name;
    void (*Quit)(TRunningEditor& editor);
    friend void PrintTo(const TQuitCase& c, std::ostream* out) { *out << c.Name; }
};

class WindowsQuitWays : public WindowsWindow, public testing::WithParamInterface<TQuitCase> {};

TEST_P(WindowsQuitWays, EndWithoutWriting) {
    Editor().Click(Control(C::BitBtn3)); // changes that must not be saved
    Editor().Click(Control(C::CheckBox6));
    GetParam().Quit(Editor());
    ASSERT_EQ(Editor().WaitForExit(), 0u);
    EXPECT_EQ(ReadBytes(SystemFile()), Windows98SystemFile());
    EXPECT_FALSE(std::filesystem::exists(drive_ / "MSDOS.INI"));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, WindowsQuitWays,
    testing::Values(
        TQuitCase{"Esc", [](TRunningEditor& editor) { editor.PressKey(VK_ESCAPE); }},
        TQuitCase{"CancelButton",
                  [](TRunningEditor& editor) { editor.ClickLater(editor.Control(C::BitBtn2)); }},
        // What the title bar's close box sends, and the close message it leads to.
        TQuitCase{"CloseBox",
                  [](TRunningEditor& editor) {
                      ::PostMessageW(editor.Window(), WM_SYSCOMMAND, SC_CLOSE, 0);
                  }},
        TQuitCase{"CloseMessage",
                  [](TRunningEditor& editor) { ::PostMessageW(editor.Window(), WM_CLOSE, 0, 0); }},
        TQuitCase{"QuitWithoutSavingMenu",
                  [](TRunningEditor& editor) {
                      ChooseMenuEntry(editor.Window(), TMenuCommand::QuitWithoutSaving);
                  }}),
    [](const auto& info) { return std::string(info.param.Name); });

// Another program saved the system file after the window was filled: OK asks
// first, with No as the default answer, and No writes nothing.
TEST_F(WindowsWindow, OkOverAChangedFileAsksWithNoAsTheDefaultAndNoWritesNothing) {
    Editor().Click(Control(C::CheckBox1));
    std::string changed = Windows98SystemFile();
    changed.replace(changed.find("BootMulti=1"), 11, "BootMulti=2");
    ::SetFileAttributesW(SystemFile().wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
    WriteBytes(SystemFile(), changed);

    Editor().ClickLater(Control(C::BitBtn1));
    HWND box = Editor().WaitForMessageBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(TRunningEditor::Text(box), "Quorbin");
    EXPECT_EQ(TRunningEditor::MessageBoxText(box),
              "Q:\\MSDOS.SYS has changed since it was read.\n\nSave your settings over it?");
    // The default button: the one Enter presses, framed as such.
    auto isDefault = [box](int id) {
        HWND button = ::GetDlgItem(box, id);
        return button && (::GetWindowLongPtrW(button, GWL_STYLE) & BS_TYPEMASK) ==
                             static_cast<LONG_PTR>(BS_DEFPUSHBUTTON);
    };
    EXPECT_NE(::GetDlgItem(box, IDYES), nullptr);
    EXPECT_TRUE(isDefault(IDNO));
    EXPECT_FALSE(isDefault(IDYES));
    ::PostMessageW(box, WM_COMMAND, IDNO, 0);

    EXPECT_FALSE(Editor().WaitForExit(1000));
    EXPECT_TRUE(::IsWindowVisible(Editor().Window()));
    EXPECT_FALSE(TRunningEditor::Checked(Control(C::CheckBox1))); // as it was left
    EXPECT_EQ(ReadBytes(SystemFile()), changed);
    EXPECT_FALSE(std::filesystem::exists(drive_ / "MSDOS.INI"));
}

TEST_F(WindowsWindow, AFailedSaveShowsTheErrorBoxAndKeepsTheWindow) {
    Editor().Click(Control(C::CheckBox1));
    // Another program holds the system file open and does not let it be replaced.
    HANDLE holder = ::CreateFileW(SystemFile().wstring().c_str(), GENERIC_READ, FILE_SHARE_READ,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    Editor().ClickLater(Control(C::BitBtn1));
    HWND box = Editor().WaitForMessageBox();
    ::CloseHandle(holder);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(TRunningEditor::Text(box), "Quorbin");
    std::string text;
    for (HWND child = ::GetWindow(box, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        if (TRunningEditor::Text(child).starts_with("Unable"))
            text = TRunningEditor::Text(child);
    // The window's sentence, then the system's reason on a line of its own
    // (in Wine's words).
    EXPECT_EQ(text, "Unable to write to Q:\\MSDOS.SYS.\nAccess denied.");
    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_FALSE(Editor().WaitForExit(1000));
    EXPECT_TRUE(::IsWindowVisible(Editor().Window()));
    EXPECT_FALSE(TRunningEditor::Checked(Control(C::CheckBox1))); // as it was left
    EXPECT_EQ(ReadBytes(SystemFile()), Windows98SystemFile());

    Editor().ClickLater(Control(C::BitBtn1)); // OK again saves
    ASSERT_EQ(Editor().WaitForExit(), 0u);
    EXPECT_EQ(Saved("BootMulti"), "0");
}

} // namespace
} // namespace quorbin::test

namespace quorbin::test {
namespace {

// A folder without the system file is refused before any window opens, in the
// same words as the command line's.
TEST(WindowsStartUp, AFolderWithoutTheSystemFileIsRefusedInABox) {
    const std::filesystem::path empty = ScratchDrive() / "empty";
    std::filesystem::create_directory(empty);
    {
        // The box, owned by no window, is the first window the program shows.
        TRunningEditor editor(L"Q:\\empty");
        HWND box = editor.Window();
        EXPECT_EQ(TRunningEditor::Text(box), "Quorbin");
        EXPECT_EQ(TRunningEditor::MessageBoxText(box),
                  "'Q:\\empty' holds no MSDOS.SYS: choose the root folder of the Windows drive");
        ::PostMessageW(box, WM_COMMAND, IDOK, 0);
        EXPECT_EQ(editor.WaitForExit(), 1u);
    }
    std::filesystem::remove(empty);
}

} // namespace
} // namespace quorbin::test

namespace quorbin::test {
namespace {

// The folder of disk images that tests/win32/image_test.sh makes on the Linux
// side, where it reads them back with mtools once these tests have saved.
std::wstring TestImages() {
    const wchar_t* folder = _wgetenv(L"QUORBIN_TEST_IMAGES");
    if (!folder || !*folder)
        throw std::runtime_error("QUORBIN_TEST_IMAGES is not set: run these tests through "
                                 "tests/win32/image_test.sh");
    return folder;
}

struct TImageCase {
    const char* Name;
    const wchar_t* File;
    const wchar_t* Options; // before the image on the command line
    TImageFormat Format;
    friend void PrintTo(const TImageCase& c, std::ostream* out) { *out << c.Name; }
};

class WindowsImageWindow : public testing::TestWithParam<TImageCase> {};

// The boot volume's MSDOS.SYS inside the image opens in the real window,
// and Enter saves into the image. A format this build refuses on Windows is
// skipped, saying so; the refusal is tested below.
TEST_P(WindowsImageWindow, OpensTheSystemFileInsideTheImageAndEnterSavesIntoIt) {
    if (!OpensOnThisSystem(FileKindOf(GetParam().Format)))
        GTEST_SKIP() << FormatName(GetParam().Format)
                     << " is not the program's own in the table of formats: this build refuses "
                        "it on Windows";
    const std::wstring image = TestImages() + L"\\" + GetParam().File;
    {
        TRunningEditor editor(std::wstring(GetParam().Options) + L"\"" + image + L"\"");
        EXPECT_EQ(TRunningEditor::Text(editor.Window()), "Quorbin");
        EXPECT_TRUE(TRunningEditor::Checked(editor.Control(C::CheckBox1)));
        EXPECT_FALSE(TRunningEditor::Checked(editor.Control(C::CheckBox3)));
        EXPECT_EQ(TRunningEditor::Text(editor.Control(C::SpinEdit2)), "30");
        editor.Click(editor.Control(C::CheckBox1)); // BootMulti off
        editor.PressKey(VK_RETURN);
        ASSERT_EQ(editor.WaitForExit(), 0u);
    }
    const TProgramRun shown = RunQuorbin(L"--show \"" + image + L"\"");
    EXPECT_EQ(shown.Status, 0u) << shown.Err;
    std::string expected = Windows98SettingsShown();
    expected.replace(expected.find("BootMulti=1"), 11, "BootMulti=0");
    EXPECT_EQ(shown.Out, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Images, WindowsImageWindow,
    testing::Values(TImageCase{"RawImage", L"win98.img", L"", TImageFormat::Raw},
                    TImageCase{"DynamicVhdFirstPartition", L"win98.vhd", L"--partition 1 ",
                               TImageFormat::DynamicVhd},
                    TImageCase{"Qcow2", L"win98.qcow2", L"", TImageFormat::Qcow2},
                    TImageCase{"DynamicVdi", L"win98.vdi", L"", TImageFormat::Vdi},
                    TImageCase{"SparseVmdk", L"win98.vmdk", L"", TImageFormat::Vmdk}),
    [](const auto& info) { return std::string(info.param.Name); });

class WindowsImageRefusal : public testing::TestWithParam<TImageCase> {};

// A format that only QEMU opens is refused in a box that names it, before
// any window opens. A format the program reads itself is skipped, saying so:
// the window saves into it above.
TEST_P(WindowsImageRefusal, IsRefusedInABoxNamingTheFormat) {
    if (OpensOnThisSystem(FileKindOf(GetParam().Format)))
        GTEST_SKIP() << FormatName(GetParam().Format)
                     << " is the program's own in the table of formats: it opens on Windows";
    const std::wstring image = TestImages() + L"\\" + GetParam().File;
    TRunningEditor editor(L"\"" + image + L"\"");
    HWND box = editor.Window();
    EXPECT_EQ(TRunningEditor::Text(box), "Quorbin");
    const std::string text = TRunningEditor::MessageBoxText(box);
    EXPECT_TRUE(text.starts_with("'" + Narrow(image) + "' is a " +
                                 std::string(FormatName(GetParam().Format)) + " image"))
        << text;
    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(editor.WaitForExit(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Images, WindowsImageRefusal,
    testing::Values(TImageCase{"Qcow2", L"refused.qcow2", L"", TImageFormat::Qcow2},
                    TImageCase{"SparseVmdk", L"refused.vmdk", L"", TImageFormat::Vmdk},
                    TImageCase{"Vhdx", L"refused.vhdx", L"", TImageFormat::Vhdx}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace quorbin::test

namespace quorbin::test {
namespace {

// The ids of the file name box and the list of file kinds in the shell's
// file chooser, as its dialog template has them.
constexpr int kChooserFileName = 1152;
constexpr int kChooserFileKinds = 1136;

struct TChoiceCase {
    const char* Name;
    const wchar_t* File; // in the folder of test images, or a full path
    bool BootMulti;      // as the file picked holds it
    friend void PrintTo(const TChoiceCase& c, std::ostream* out) { *out << c.Name; }
};

class WindowsImageChooser : public testing::TestWithParam<TChoiceCase> {
protected:
    // The drive's file differs from the image's, so that the window shows
    // which one was opened.
    void SetUp() override {
        ClearScratchDriveRoot();
        std::string file = Windows98SystemFile();
        file.replace(file.find("BootMulti=1"), 11, "BootMulti=0");
        WriteBytes(ScratchDrive() / "MSDOS.SYS", file);
    }
    void TearDown() override { ClearScratchDriveRoot(); }
};

// Without DRIVE, and without C:\MSDOS.SYS, the file chooser asks; it offers
// MSDOS.SYS, disk images and all files, and what is picked opens in the
// window.
TEST_P(WindowsImageChooser, WhatIsPickedOpensInTheWindow) {
    const std::wstring file = std::wstring(GetParam().File).find(L':') != std::wstring::npos
                                  ? GetParam().File
                                  : TestImages() + L"\\" + GetParam().File;
    TRunningEditor editor(L"");
    HWND chooser = editor.Window();
    EXPECT_EQ(TRunningEditor::Text(chooser),
              "Quorbin: choose MSDOS.SYS of the Windows drive, or a disk image");
    HWND kinds = ::GetDlgItem(chooser, kChooserFileKinds);
    std::vector<std::string> offered;
    for (LRESULT i = 0; i < ::SendMessageW(kinds, CB_GETCOUNT, 0, 0); ++i) {
        wchar_t text[256] = L"";
        ::SendMessageW(kinds, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        offered.push_back(Narrow(text));
    }
    // MSDOS.SYS with the images this build opens, then each of them alone;
    // the formats only the Linux program opens are not offered.
    EXPECT_EQ(offered, (std::vector<std::string>{
                           "MSDOS.SYS and disk images "
                           "(MSDOS.SYS;*.img;*.ima;*.hdd;*.vfd;*.raw;*.vhd;*.vdi;*.qcow2;*.vmdk)",
                           "Raw disk images (*.img;*.ima;*.hdd;*.vfd;*.raw)", "VHD images (*.vhd)",
                           "VDI images (*.vdi)", "qcow2 images (*.qcow2)", "VMDK images (*.vmdk)",
                           "All files (*.*)"}));
    // Every kind of the table of formats is there, alone and in the first
    // entry, exactly when it opens.
    ASSERT_FALSE(offered.empty());
    std::vector<std::string> inFirst;
    std::istringstream first(offered.front().substr(offered.front().find('(') + 1));
    for (std::string pattern; std::getline(first, pattern, ';');)
        inFirst.push_back(pattern.substr(0, pattern.find(')')));
    for (const TImageFileKind& kind : ImageFileKinds()) {
        std::string patterns;
        for (std::string_view extension : kind.Extensions) {
            const std::string pattern = "*." + std::string(extension);
            patterns += (patterns.empty() ? "" : ";") + pattern;
            EXPECT_EQ(std::ranges::count(inFirst, pattern), kind.OwnReader ? 1 : 0) << pattern;
        }
        EXPECT_EQ(std::ranges::count(offered, std::string(kind.Title) + " (" + patterns + ")"),
                  kind.OwnReader ? 1 : 0)
            << kind.Name;
    }

    ::SendMessageW(::GetDlgItem(chooser, kChooserFileName), WM_SETTEXT, 0,
                   reinterpret_cast<LPARAM>(file.c_str()));
    editor.ClickLater(::GetDlgItem(chooser, IDOK));
    editor.FollowMainWindow();
    EXPECT_EQ(TRunningEditor::Checked(editor.Control(C::CheckBox1)), GetParam().BootMulti);
    EXPECT_EQ(TRunningEditor::Text(editor.Control(C::SpinEdit2)), "30");
    editor.PressKey(VK_ESCAPE);
    EXPECT_EQ(editor.WaitForExit(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Choices, WindowsImageChooser,
                         testing::Values(TChoiceCase{"RawImage", L"chosen.img", true},
                                         TChoiceCase{"SystemFile", L"Q:\\MSDOS.SYS", false}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(WindowsChooser, CancellingTheChooserEndsWithStatusOne) {
    TRunningEditor editor(L"");
    editor.ClickLater(::GetDlgItem(editor.Window(), IDCANCEL));
    EXPECT_EQ(editor.WaitForExit(), 1u);
}

} // namespace
} // namespace quorbin::test
