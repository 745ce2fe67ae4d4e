// quorbin.exe in a real window, driven from outside, on a scratch copy of the
// typical Windows 98 system file at the root of drive Q:.

#include "hint_texts.h"
#include "running_editor.h"
#include "test_files.h"
#include "windows_drive.h"

#include <gtest/gtest.h>

#include <sstream>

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

TEST_F(WindowsWindow, MovingTheMouseOverASettingShowsItsHint) {
    Editor().MoveMouseOver(Control(C::CheckBox1));
    EXPECT_EQ(Hint(), HoverHintOf(C::CheckBox1));
    Editor().MoveMouseOver(Control(C::Label2));
    EXPECT_EQ(Hint(), HoverHintOf(C::Label2));
    Editor().MoveMouseOver(Control(C::BitBtn3)); // no text of its own
    EXPECT_EQ(Hint(), HoverHintOf(C::Label2));
}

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

TEST_F(WindowsWindow, EscEndsWithoutWriting) {
    Editor().Click(Control(C::BitBtn3));
    Editor().PressKey(VK_ESCAPE);
    ASSERT_EQ(Editor().WaitForExit(), 0u);
    EXPECT_EQ(ReadBytes(SystemFile()), Windows98SystemFile());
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
    EXPECT_EQ(text, "Unable to write to Q:\\MSDOS.SYS.");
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
