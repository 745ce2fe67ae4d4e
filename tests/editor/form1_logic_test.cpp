// What the main window does, driven through its events and watched through
// what it tells the face to show, on a store over a scratch folder.

#include "boot_store.h"
#include "folder_files.h"
#include "form1_logic.h"
#include "hint_texts.h"
#include "store_errors.h"
#include "test_files.h"

#include "briefly_waiting_folder.h"
#include "folder_lock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

namespace quorbin::test {

namespace {

using C = TForm1Control;

std::string NameOf(TForm1Control control) {
    return Form1Layout().Controls[Row(control)].Name;
}

// Records every call as one line, in order.
class TRecordingView : public TForm1View {
public:
    std::vector<std::string> Calls;
    bool Closed = false;

    void ShowChecked(TForm1Control box, bool checked) override {
        Calls.push_back(NameOf(box) + (checked ? " on" : " off"));
    }
    void ShowSpinEditText(TForm1Control spin, const std::string& text) override {
        Calls.push_back(NameOf(spin) + " " + text);
    }
    void ShowMenuDefault(const std::vector<std::string>& entries, int selected) override {
        Calls.push_back("RadioGroup1 " + std::to_string(entries.size()) + " entries, " +
                        std::to_string(selected));
    }
    void ShowHint(const std::string& text) override { Calls.push_back("hint " + text); }
    void ShowNote() override { Calls.push_back("Note"); }
    void ShowAbout() override { Calls.push_back("About"); }
    void Close() override {
        Calls.push_back("close");
        Closed = true;
    }
    void ShowError(const std::string& title, const std::string& text) override {
        Calls.push_back("error " + title + ": " + text);
    }
    bool Answer = false; // to every question
    bool AskYesNo(const std::string& title, const std::string& text) override {
        Calls.push_back("question " + title + ": " + text);
        return Answer;
    }
};

// Each line passed in must bring its own "\r\n": WinVer is appended straight after and would
// otherwise join the last one.
std::string WithOptions(const std::string& lines) {
    return "[Paths]\r\nWinDir=C:\\WINDOWS\r\n\r\n[Options]\r\n" + lines + "WinVer=4.10.2222\r\n";
}

// Every key away from its load default and from its Windows default.
const std::string kEveryKeyChanged = WithOptions(
    "BootMulti=1\r\nBootKeys=0\r\nBootGUI=0\r\nLogo=0\r\nDoubleBuffer=1\r\nBootDelay=7\r\n"
    "BootMenu=1\r\nBootMenuDelay=-3\r\nBootWarn=0\r\nNetwork=1\r\nBootMenuDefault=4\r\n");

class Form1LogicTest : public testing::Test {
protected:
    // The file must be there before FormCreate, which fills the controls from it. What the filling
    // shows stays in the view's Calls until TakeCalls.
    void Open(const std::string& systemFile) {
        WriteBytes(drive_ / "MSDOS.SYS", systemFile);
        logic_ = std::make_unique<TForm1Logic>(store_, view_);
        logic_->FormCreate();
    }
    TForm1Logic& Logic() { return *logic_; }
    TRecordingView& View() { return view_; }
    // Hands over the calls and leaves the list empty, so each check sees just what happened since
    // the one before.
    std::vector<std::string> TakeCalls() { return std::exchange(view_.Calls, {}); }
    std::string SavedFile() { return ReadBytes(drive_ / "MSDOS.SYS"); }
    const TScratchFolder& Drive() { return drive_; }
    const TBootStore& Store() { return store_; }

private:
    TScratchFolder drive_;
    TBootStore store_{drive_.Path()};
    TRecordingView view_;
    // Declared last, so it is destroyed before the store and the view it was built with.
    std::unique_ptr<TForm1Logic> logic_;
};

// A window that cannot have the drive at its start shows nothing of it and
// leaves the refusal for its face to say.
TEST(Form1LogicStart, ADriveThatAnotherSaveHoldsIsRefusedWithNothingShown) {
    TScratchFolder drive;
    WriteBytes(drive / "MSDOS.SYS", kEveryKeyChanged);
    const TBootStore store(std::make_unique<const TBrieflyWaitingFolder>(drive.Path()));
    const auto other = LockFolder(drive.Path(), std::chrono::milliseconds(1000));
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<TDriveLock>>(other));
    TRecordingView view;
    TForm1Logic logic(store, view);
    logic.FormCreate();
    ASSERT_TRUE(logic.StartRefusal());
    EXPECT_EQ(logic.StartRefusal()->rfind("Unable to write to " + store.SystemFile().string(), 0),
              0u)
        << *logic.StartRefusal();
    EXPECT_EQ(view.Calls, std::vector<std::string>{}) << "nothing of the drive is shown";
    EXPECT_FALSE(std::filesystem::exists(drive / "MSDOS.BAK")) << "nothing is written";
}

TEST_F(Form1LogicTest, FillsTheControlsInTheOrderOfTheKeysWithTheClickActions) {
    Open(kEveryKeyChanged);
    // The keys set to 0 show nothing, since an unchecked box is already in that state; a box set
    // to 1 is shown, followed at once by its click action if it has one. The menu entry comes
    // last, and the stored 4 becomes index 3.
    const std::vector<std::string> expected{
        "CheckBox1 on",
        "CheckBox8 on",
        "hint " + std::string(kDoubleBufferClickHint), // the click action of CheckBox8
        "SpinEdit1 7",
        "CheckBox3 on",
        "SpinEdit2 -3",
        "CheckBox6 on",
        "RadioGroup1 7 entries, -1", // the click action of CheckBox6: nothing selected yet
        "RadioGroup1 7 entries, 3",
    };
    EXPECT_EQ(TakeCalls(), expected);
    EXPECT_EQ(Logic().Gather(), Store().LoadBootOptions());
    // Opening the window already leaves a copy of the system file as MSDOS.BAK.
    EXPECT_EQ(ReadBytes(Drive() / "MSDOS.BAK"), kEveryKeyChanged);
}

struct TMenuCase {
    const char* Name;
    const char* Options;
    std::size_t Entries;
    // Counted from 0, with -1 for no selection, while the key in the file counts from 1.
    int Selected;
    std::int32_t Stored;
};

// Form1LogicTest already derives from testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would bring in a second Test base.
class MenuDefaultFill : public Form1LogicTest, public testing::WithParamInterface<TMenuCase> {};

TEST_P(MenuDefaultFill, ShowsTheListOfTheNetworkStateAndSelectsTheStoredEntry) {
    Open(WithOptions(GetParam().Options));
    EXPECT_EQ(Logic().MenuDefault().Entries().size(), GetParam().Entries);
    EXPECT_EQ(Logic().MenuDefault().SelectedIndex(), GetParam().Selected);
    EXPECT_EQ(Logic().Gather().BootMenuDefault, GetParam().Stored);
}

// A missing Network key counts as off and gives six entries. PastTheEnd stores 8 with six entries:
// the last one, index 5, is selected and Gather returns 6, not 8. NoEntry selects nothing and
// stays at 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, MenuDefaultFill,
    testing::Values(TMenuCase{"NetworkOff", "Network=0\r\nBootMenuDefault=4\r\n", 6, 3, 4},
                    TMenuCase{"NetworkMissing", "BootMenuDefault=2\r\n", 6, 1, 2},
                    TMenuCase{"NetworkOn", "Network=1\r\nBootMenuDefault=4\r\n", 7, 3, 4},
                    TMenuCase{"PastTheEnd", "Network=0\r\nBootMenuDefault=8\r\n", 6, 5, 6},
                    TMenuCase{"NoEntry", "BootMenuDefault=0\r\n", 6, -1, 0}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(Form1LogicTest, AStateAlreadyShownRunsNoClickActionAndANewOneDoes) {
    Open(WithOptions("DoubleBuffer=0\r\nNetwork=0\r\nBootMenuDefault=4\r\n"));
    TakeCalls();
    // The face echoing what it was told, and a box that keeps its state.
    Logic().CheckBoxChanged(C::CheckBox8, false);
    Logic().CheckBoxChanged(C::CheckBox6, false);
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{});

    // The longer list has one more entry at index 3, so a selection at 3 moves to 4 to stay on the
    // same entry, and back to 3 when the box is cleared.
    Logic().CheckBoxChanged(C::CheckBox6, true); // the user ticks network
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"RadioGroup1 7 entries, 4"});
    Logic().CheckBoxChanged(C::CheckBox6, false);
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"RadioGroup1 6 entries, 3"});

    Logic().CheckBoxChanged(C::CheckBox8, true);
    Logic().CheckBoxChanged(C::CheckBox8, false); // unchecking is a change too
    const std::string clickHint = "hint " + std::string(kDoubleBufferClickHint);
    // The extra parentheses keep the commas inside the braces from being taken as separators of
    // the macro's arguments.
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{clickHint, clickHint}));
    // The other boxes have no click action.
    Logic().CheckBoxChanged(C::CheckBox1, true);
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{});
    EXPECT_TRUE(Logic().Gather().BootMulti);
}

TEST_F(Form1LogicTest, TheUsersChoiceOfEntryIsKeptAcrossNetworkChanges) {
    Open(WithOptions("Network=1\r\nBootMenuDefault=1\r\n"));
    Logic().MenuDefaultClicked(3); // "Save Mode with Network support"
    Logic().CheckBoxChanged(C::CheckBox6, false);
    // The chosen entry is missing from the shorter list, so the selection goes to the one before
    // it: index 3 becomes 2, which is saved as 3.
    EXPECT_EQ(Logic().MenuDefault().SelectedIndex(), 2); // "Save Mode"
    EXPECT_EQ(Logic().Gather().BootMenuDefault, 3);
}

TEST_F(Form1LogicTest, HoverShowsTheTextOfTheControlAndOthersLeaveItAsItIs) {
    Open(WithOptions(""));
    // A repeated position is not taken as a move and would leave the hint unchanged, so x grows
    // with every call.
    int x = 0; // every move to a new place
    for (const THintText& hint : HoverHints()) {
        Logic().MouseMove(hint.Control, {++x, 5});
        EXPECT_EQ(Logic().Hint(), hint.Text) << NameOf(hint.Control);
        for (C other : {C::SpinEdit1, C::SpinEdit2, C::RadioGroup1, C::GroupBox1, C::Panel1,
                        C::Label3, C::BitBtn1})
            Logic().MouseMove(other, {++x, 5});
        EXPECT_EQ(Logic().Hint(), hint.Text) << NameOf(hint.Control);
    }
    // Every setting's control has a text: eight boxes and two delay captions.
    EXPECT_EQ(HoverHints().size(), 10u);
    EXPECT_STREQ(HoverHintOf(C::Label1), "Sets the delay time to give you a chance to press the "
                                         "option keys F4, F5, F6, F8. Windows Default 2 seconds.");
}

// The window system repeats the pointer's last position after a click: that
// is no move, and the click's own text stays until the mouse really moves.
TEST_F(Form1LogicTest, AClickedBoxKeepsItsTextUntilTheMouseMovesElsewhere) {
    Open(WithOptions(""));
    Logic().MouseMove(C::CheckBox8, {40, 120});
    Logic().CheckBoxChanged(C::CheckBox8, true);
    Logic().MouseMove(C::CheckBox8, {40, 120});
    EXPECT_EQ(Logic().Hint(), kDoubleBufferClickHint);
    // One pixel is enough, and the box need not be left: the click text gives way to the hover
    // text.
    Logic().MouseMove(C::CheckBox8, {41, 120}); // within the same box
    EXPECT_EQ(Logic().Hint(), HoverHintOf(C::CheckBox8));
    // The same place over another control is a move: the window moved under
    // the pointer.
    Logic().CheckBoxChanged(C::CheckBox8, false);
    Logic().MouseMove(C::CheckBox1, {41, 120});
    EXPECT_EQ(Logic().Hint(), HoverHintOf(C::CheckBox1));
}

TEST_F(Form1LogicTest, DefaultsSetTheirControlsInOrderAndLeaveNetworkAndTheEntry) {
    Open(kEveryKeyChanged);
    TakeCalls();
    Logic().ButtonClicked(C::BitBtn3);
    // The spin edits come first, then the boxes by number. CheckBox6 and RadioGroup1 are absent,
    // and the checks below confirm that they keep the values loaded from the file.
    const std::vector<std::string> expected{
        "SpinEdit1 2",   "SpinEdit2 30",
        "CheckBox1 off", "CheckBox2 on",
        "CheckBox3 off", "CheckBox4 on",
        "CheckBox5 on",  "CheckBox7 on",
        "CheckBox8 off", "hint " + std::string(kDoubleBufferClickHint)};
    EXPECT_EQ(TakeCalls(), expected);
    EXPECT_TRUE(Logic().Checked(C::CheckBox6));
    EXPECT_EQ(Logic().MenuDefault().SelectedIndex(), 3);
    EXPECT_EQ(SavedFile(), kEveryKeyChanged); // nothing written

    // The spin edits are given their text again even when it is the same; boxes already in the
    // right state are not shown again, so the click action of CheckBox8 does not run either.
    Logic().ButtonClicked(C::BitBtn3); // everything already at its default
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"SpinEdit1 2", "SpinEdit2 30"}));
}

// Another program saved the system file after the window was filled: OK
// asks first; No goes back to the window and writes nothing, Yes saves over it.
TEST_F(Form1LogicTest, OkAsksBeforeSavingOverAFileChangedSinceTheWindowWasFilled) {
    Open(kEveryKeyChanged);
    const std::string changed = WithOptions("BootGUI=1\r\n");
    WriteBytes(Drive() / "MSDOS.SYS", changed);
    TakeCalls();
    const std::string question = "question Quorbin: " + (Drive() / "MSDOS.SYS").string() +
                                 " has changed since it was read.\n\nSave your settings over it?";
    // Answer is still false here, so OK ends after the question: no "close", and the other
    // program's file stays as it is.
    Logic().ButtonClicked(C::BitBtn1);
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{question});
    EXPECT_EQ(SavedFile(), changed);

    // A No does not settle the matter for good: the file still differs, so the second OK asks the
    // same question again.
    View().Answer = true;
    Logic().ButtonClicked(C::BitBtn1);
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{question, "close"}));
    EXPECT_EQ(Store().LoadBootOptions(), Logic().Gather());
}

TEST_F(Form1LogicTest, AFileThatCannotBeReadIsSaidSoAtStartUp) {
    // A folder in place of the file makes the read fail. Open is not used here, since it would
    // write a file at that path.
    std::filesystem::create_directory(Drive() / "MSDOS.SYS");
    TForm1Logic logic(Store(), View());
    logic.FormCreate();
    const std::vector<std::string> calls = TakeCalls();
    ASSERT_FALSE(calls.empty());
    // rfind with position 0 tests for a prefix, so the wording after the colon is left open.
    EXPECT_EQ(calls.back().rfind(
                  "error Quorbin: Unable to read " + (Drive() / "MSDOS.SYS").string() + ": ", 0),
              0u)
        << calls.back();
    EXPECT_EQ(logic.Gather(), LoadDefaultBootOptions());
}

TEST_F(Form1LogicTest, OkSavesWhatTheControlsHoldAndCloses) {
    Open(kEveryKeyChanged);
    Logic().SpinEditTextChanged(C::SpinEdit1, ""); // an emptied box saves 0
    // The $ marks a hexadecimal number: 1e is saved as 30.
    Logic().SpinEditTextChanged(C::SpinEdit2, "$1e");
    Logic().CheckBoxChanged(C::CheckBox2, true);
    // Index 6 is the seventh and last entry of the list with network on, saved as 7.
    Logic().MenuDefaultClicked(6);
    TakeCalls();
    Logic().ButtonClicked(C::BitBtn1);
    // The file still is as it was read, so no question comes before the close.
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"close"});

    TBootOptions expected = Store().LoadBootOptions();
    EXPECT_EQ(expected.BootDelay, 0);
    EXPECT_EQ(expected.BootMenuDelay, 30);
    EXPECT_TRUE(expected.BootKeys);
    EXPECT_EQ(expected.BootMenuDefault, 7);
    EXPECT_TRUE(expected.DoubleBuffer);
    // Saving keeps the file it replaced as MSDOS.INI.
    EXPECT_EQ(ReadBytes(Drive() / "MSDOS.INI"), kEveryKeyChanged);
}

TEST_F(Form1LogicTest, AFailedSaveShowsTheErrorBoxAndKeepsEverything) {
    Open(kEveryKeyChanged);
    Logic().ButtonClicked(C::BitBtn3);
    const TBootOptions before = Logic().Gather();
    const std::string hintBefore = Logic().Hint();
    TakeCalls();
    // A folder where the system file should be cannot be replaced.
    std::filesystem::remove(Drive() / "MSDOS.SYS");
    std::filesystem::create_directory(Drive() / "MSDOS.SYS");

    Logic().MenuChosen(TMenuCommand::SaveAndExit);
    // The window's sentence, then the system's reason on a line of its own
    // (its words are the system's: "Is a directory." on Linux).
    const std::string sentence =
        "error Quorbin: Unable to write to " + Store().SystemFile().string() + ".\n";
    const std::vector<std::string> calls = TakeCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].starts_with(sentence)) << calls[0];
    EXPECT_GT(calls[0].size(), sentence.size() + 1) << calls[0];
    EXPECT_EQ(calls[0].find('\n', sentence.size()), std::string::npos) << calls[0];
    EXPECT_FALSE(View().Closed);
    EXPECT_EQ(Logic().Gather(), before);
    EXPECT_EQ(Logic().Hint(), hintBefore);

    // OK again repeats the whole save.
    std::filesystem::remove(Drive() / "MSDOS.SYS");
    WriteBytes(Drive() / "MSDOS.SYS", kEveryKeyChanged);
    Logic().BitBtn1Click();
    EXPECT_TRUE(View().Closed);
    EXPECT_EQ(Store().LoadBootOptions(), before);
}

// The drive's folder, whose system file cannot be replaced for the reason
// given; everything else works as on the folder.
class TUnreplaceableFolder : public TFolderFiles {
public:
    TUnreplaceableFolder(const std::filesystem::path& folder, std::error_code cause)
        : TFolderFiles(folder), cause_(cause) {}
    std::error_code Replace(std::string_view name, std::span<const std::string_view> pieces,
                            TFlush flush, std::optional<unsigned> mode) const override {
        if (name == kSystemFileName)
            return cause_;
        return TFolderFiles::Replace(name, pieces, flush, mode);
    }

private:
    std::error_code cause_;
};

struct TSaveFailure {
    const char* Name;
    std::error_code Cause;
    const char* ReasonLine; // the box's second line
    friend void PrintTo(const TSaveFailure& c, std::ostream* out) { *out << c.Name; }
};

class Form1SaveFailureTest : public testing::TestWithParam<TSaveFailure> {};

// The box keeps the window's sentence on its first line and says why on the
// second, as a sentence, whether the reason is the system's or the store's.
TEST_P(Form1SaveFailureTest, TheErrorBoxGivesTheReasonOnALineOfItsOwn) {
    const TScratchFolder drive;
    WriteBytes(drive / "MSDOS.SYS", kEveryKeyChanged);
    const TBootStore store(std::make_unique<TUnreplaceableFolder>(drive.Path(), GetParam().Cause));
    TRecordingView view;
    TForm1Logic logic(store, view);
    logic.FormCreate();
    logic.CheckBoxChanged(C::CheckBox1, false);
    view.Calls.clear();

    logic.BitBtn1Click();
    EXPECT_EQ(view.Calls, std::vector<std::string>{"error Quorbin: Unable to write to " +
                                                   store.SystemFile().string() + ".\n" +
                                                   GetParam().ReasonLine});
    EXPECT_FALSE(view.Closed);
    EXPECT_EQ(ReadBytes(drive / "MSDOS.SYS"), kEveryKeyChanged);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, Form1SaveFailureTest,
    testing::Values(TSaveFailure{"NoSpace", std::make_error_code(std::errc::no_space_on_device),
                                 "No space left on device."},
                    TSaveFailure{"PermissionDenied",
                                 std::make_error_code(std::errc::permission_denied),
                                 "Permission denied."},
                    TSaveFailure{"DriveBusy", make_error_code(TStoreError::DriveBusy),
                                 "Another save of this drive did not finish in time."}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(ErrorBoxTextTest, AReasonEndingInItsOwnStopKeepsIt) {
    EXPECT_EQ(ErrorBoxText("Unable to write to E:\\MSDOS.SYS", "Access denied."),
              "Unable to write to E:\\MSDOS.SYS.\nAccess denied.");
    EXPECT_EQ(ErrorBoxText("Unable to write to E:\\MSDOS.SYS"),
              "Unable to write to E:\\MSDOS.SYS.");
}

TEST_F(Form1LogicTest, CancelAndTheMenuCloseWithoutWritingOrOpenTheOtherWindows) {
    Open(kEveryKeyChanged);
    // This unsaved change gives the last check its force: if one of the closing commands saved,
    // the file would no longer match.
    Logic().CheckBoxChanged(C::CheckBox1, false);
    TakeCalls();
    // Choosing a submenu does nothing by itself, so it leaves no entry in the calls below.
    Logic().MenuChosen(TMenuCommand::OpenSubmenu);
    Logic().MenuChosen(TMenuCommand::ShowNote);
    Logic().MenuChosen(TMenuCommand::ShowAbout);
    Logic().MenuChosen(TMenuCommand::QuitWithoutSaving);
    Logic().ButtonClicked(C::BitBtn2);
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"Note", "About", "close", "close"}));
    EXPECT_EQ(SavedFile(), kEveryKeyChanged);
}

TEST(Form1KeysTest, EveryKeyHasOneControlOfAFittingKindAndDefaultsFollowTheKeyTable) {
    std::vector<TForm1Control> seen;
    for (const TBootKey& key : kBootKeyTable) {
        const TForm1Control control = ControlOfKey(key);
        const TControlKind kind = Form1Layout().Controls[Row(control)].Kind;
        EXPECT_EQ(kind == TControlKind::CheckBox, IsFlag(key)) << key.Name;
        // Counted before the control is added, so a control shared by two keys is found at the
        // second key.
        EXPECT_EQ(std::ranges::count(seen, control), 0) << key.Name;
        seen.push_back(control);
    }
    std::size_t withDefault = 0;
    for (const TBootKey& key : kBootKeyTable)
        withDefault += key.WindowsDefault.has_value() ? 1 : 0;
    // Compares counts: a key that has a Windows default but is left out of the order makes them
    // differ.
    EXPECT_EQ(WindowsDefaultsOrder().size(), withDefault);
}

} // namespace
} // namespace quorbin::test
