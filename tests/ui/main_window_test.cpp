// The main window on Qt's offscreen platform, driven as a user drives it.

#include "bit_btn.h"
#include "editor_fixture.h"
#include "radio_group.h"
#include "spin_edit.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>

namespace quorbin::test {

namespace {

// The hint a freshly loaded window is expected to show while DoubleBuffer is 0, with no hovering
// done yet.
const QString kInitialText = "Move your mouse over an item to read more details about it.";
// Expected in two situations: after loading a file with DoubleBuffer=1, and after the defaults
// button has cleared a checked double-buffer box.
const QString kDoubleBufferText =
    "This option enables the loading of a double-buffer driver for a SCSI controller. Leave "
    "unchecked if you don't have a SCSI controller.";

// The list for Network=0 or a file without that key. The file counts entries from 1 and the radio
// group from 0, so BootMenuDefault=4 is index 3 here, "Confirming every step".
const QStringList kSixEntries{"Normal",        "Stored in Logfile (\\BOOTLOG.TXT)",
                              "Save Mode",     "Confirming every step",
                              "MS-DOS prompt", "MS-DOS prompt in Save Mode"};
// The list for Network=1. Its extra entry sits at index 3, so the entries before it keep their
// index and the later ones move up by one: "Confirming every step" is 3 in the short list and 4
// here. The same stored number can therefore mean a different entry once the network state
// changes.
const QStringList kSevenEntries{"Normal",
                                "Stored in Logfile (\\BOOTLOG.TXT)",
                                "Save Mode",
                                "Save Mode with Network support",
                                "Confirming every step",
                                "MS-DOS prompt",
                                "MS-DOS prompt in Save Mode"};

// Every key away from its load default and from its Windows default.
const std::string kEveryKeyChanged = SystemFileWithOptions(
    "BootMulti=1\r\nBootKeys=0\r\nBootGUI=0\r\nLogo=0\r\nDoubleBuffer=1\r\nBootDelay=7\r\n"
    "BootMenu=1\r\nBootMenuDelay=-3\r\nBootWarn=0\r\nNetwork=1\r\nBootMenuDefault=4\r\n");

// What the controls show, in one comparable value.
struct TShown {
    // One slot more than there are boxes, so that an index equals the number in the widget's name.
    bool CheckBox[9]; // [1]..[8]
    QString SpinEdit1, SpinEdit2;
    QStringList Entries;
    int Selected;
    // Starts at slot 1 because slot 0 stands for no control. CheckBox + 9 is the end of the range
    // and is not read.
    bool operator==(const TShown& other) const {
        return std::equal(CheckBox + 1, CheckBox + 9, other.CheckBox + 1) &&
               SpinEdit1 == other.SpinEdit1 && SpinEdit2 == other.SpinEdit2 &&
               Entries == other.Entries && Selected == other.Selected;
    }
};

// Adds two views to the fixture: Shown reads what the window displays and Saved reads what the
// file on the scratch drive holds. A test can thus tell a change in the controls from a change on
// disk.
class MainWindowTest : public TEditorTest {
protected:
    // Copies the values out of the widgets, so a result taken before an action stays as it was and
    // can be compared with a later one.
    TShown Shown() {
        const TForm1Ui& ui = Ui();
        TShown shown{};
        // The null pointer fills slot 0 and keeps the numbering in step; the loop must start at 1,
        // as it would dereference that pointer otherwise.
        const QCheckBox* boxes[] = {nullptr,      ui.CheckBox1, ui.CheckBox2,
                                    ui.CheckBox3, ui.CheckBox4, ui.CheckBox5,
                                    ui.CheckBox6, ui.CheckBox7, ui.CheckBox8};
        for (int i = 1; i <= 8; ++i)
            shown.CheckBox[i] = boxes[i]->isChecked();
        shown.SpinEdit1 = ui.SpinEdit1->text();
        shown.SpinEdit2 = ui.SpinEdit2->text();
        shown.Entries = ui.RadioGroup1->Items();
        shown.Selected = ui.RadioGroup1->ItemIndex();
        return shown;
    }
    // An absent file is treated as empty text, so both an absent file and an absent key come back
    // as "(missing)". The comparison then fails with a readable value instead of an exception from
    // an empty optional.
    std::string Saved(const char* key) {
        return OptionValue(Drive().Read("MSDOS.SYS").value_or(""), key).value_or("(missing)");
    }
};

TEST_F(MainWindowTest, FillsEveryControlFromTheSystemFile) {
    Open(kEveryKeyChanged);
    const TForm1Ui& ui = Ui();
    EXPECT_TRUE(ui.CheckBox1->isChecked());  // BootMulti
    EXPECT_FALSE(ui.CheckBox2->isChecked()); // BootKeys
    EXPECT_FALSE(ui.CheckBox4->isChecked()); // BootGUI
    EXPECT_FALSE(ui.CheckBox5->isChecked()); // Logo
    EXPECT_TRUE(ui.CheckBox8->isChecked());  // DoubleBuffer
    EXPECT_EQ(ui.SpinEdit1->text(), "7");
    EXPECT_TRUE(ui.CheckBox3->isChecked()); // BootMenu
    EXPECT_EQ(ui.SpinEdit2->text(), "-3");
    EXPECT_FALSE(ui.CheckBox7->isChecked()); // BootWarn
    EXPECT_TRUE(ui.CheckBox6->isChecked());  // Network
    // The stored 4 counts from 1, which gives index 3, "Save Mode with Network support" in the
    // list that Network=1 brings.
    EXPECT_EQ(ui.RadioGroup1->ItemIndex(), 3);
    EXPECT_EQ(ui.RadioGroup1->Items(), kSevenEntries);
    // Start-up made the start copy of the file as it found it.
    EXPECT_EQ(Drive().Read("MSDOS.BAK"), kEveryKeyChanged);
}

// One stored menu default with the list and selection it should produce. PrintTo is a friend so
// that GoogleTest finds it through the argument's type and prints the case name.
struct TMenuCase {
    const char* Name;
    const char* Options;
    // Points to one of the two lists above, which live as long as the program, so a case can be
    // copied without copying its list.
    const QStringList* Entries;
    int Selected;
    friend void PrintTo(const TMenuCase& c, std::ostream* out) { *out << c.Name; }
};

class MenuDefaultFillTest : public MainWindowTest, public testing::WithParamInterface<TMenuCase> {};

TEST_P(MenuDefaultFillTest, ShowsTheListOfTheNetworkStateAndSelectsTheStoredEntry) {
    Open(SystemFileWithOptions(GetParam().Options));
    EXPECT_EQ(Ui().RadioGroup1->Items(), *GetParam().Entries);
    EXPECT_EQ(Ui().RadioGroup1->ItemIndex(), GetParam().Selected);
}

// The selection is the stored number less one, held within the list. With seven entries, 8 would
// give index 7 and ends at 6, the last one. Both 0 and -1 give -1, no selection, rather than -2
// for the latter. NetworkMissing shows that an absent Network key counts as off.
INSTANTIATE_TEST_SUITE_P(
    Cases, MenuDefaultFillTest,
    testing::Values(
        TMenuCase{"NetworkOff", "Network=0\r\nBootMenuDefault=4\r\n", &kSixEntries, 3},
        TMenuCase{"NetworkMissing", "BootMenuDefault=2\r\n", &kSixEntries, 1},
        TMenuCase{"NetworkOn", "Network=1\r\nBootMenuDefault=4\r\n", &kSevenEntries, 3},
        TMenuCase{"PastTheEnd", "Network=1\r\nBootMenuDefault=8\r\n", &kSevenEntries, 6},
        TMenuCase{"NoEntry", "BootMenuDefault=0\r\n", &kSixEntries, -1},
        TMenuCase{"MinusOne", "Network=1\r\nBootMenuDefault=-1\r\n", &kSevenEntries, -1}),
    [](const auto& info) { return std::string(info.param.Name); });

// Loading and saving do not give back the same number here: -1 becomes index -1, no selection, and
// saving adds one to the index, which writes 0.
TEST_F(MainWindowTest, AStoredMinusOneSelectsNothingAndIsSavedAsZero) {
    OpenShown(SystemFileWithOptions("BootMenuDefault=-1\r\n"));
    EXPECT_EQ(Ui().RadioGroup1->ItemIndex(), -1);
    RunWith([this] { Click(Ui().BitBtn1); });
    EXPECT_EQ(Saved("BootMenuDefault"), "0");
}

TEST_F(MainWindowTest, DoubleBufferOnShowsTheDoubleBufferHintAtStart) {
    Open(SystemFileWithOptions("DoubleBuffer=1\r\n"));
    EXPECT_EQ(Hint(), kDoubleBufferText);
    // The second load shows that the hint follows the file just read and is not left over from the
    // first.
    Open(SystemFileWithOptions("DoubleBuffer=0\r\n"));
    EXPECT_EQ(Hint(), kInitialText);
}

// The selection follows the entry's caption and not its index, since the extra entry shifts the
// ones after it. The stored 4 starts as index 3 of the short list and has to become 4 in the long
// one.
TEST_F(MainWindowTest, SwitchingTheNetworkMovesTheSelectionToTheSameEntry) {
    OpenShown(SystemFileWithOptions("Network=0\r\nBootMenuDefault=4\r\n"));
    Click(Ui().CheckBox6);
    EXPECT_EQ(Ui().RadioGroup1->Items(), kSevenEntries);
    EXPECT_EQ(Ui().RadioGroup1->ItemIndex(), 4); // "Confirming every step"

    // This entry exists in the long list only. When the network goes off, the selection has to
    // fall back to plain "Save Mode" at index 2.
    Click(Ui().RadioGroup1->Button(3)); // "Save Mode with Network support"
    Click(Ui().CheckBox6);
    EXPECT_EQ(Ui().RadioGroup1->Items(), kSixEntries);
    EXPECT_EQ(Ui().RadioGroup1->ItemIndex(), 2); // "Save Mode"

    // Turning the network on again does not bring the earlier network entry back: the selection
    // stays at index 2, so 3 is saved and not 4.
    Click(Ui().CheckBox6);
    RunWith([this] { Click(Ui().BitBtn1); });
    EXPECT_EQ(Saved("Network"), "1");
    EXPECT_EQ(Saved("BootMenuDefault"), "3");
}

// As on Windows, a check box takes the click anywhere in its place, also to
// the right of its caption, where hovering already shows its hint.
TEST_F(MainWindowTest, ACheckBoxTakesAClickAnywhereInItsPlace) {
    OpenShown(Windows98SystemFile());
    const TForm1Ui& ui = Ui();
    for (QCheckBox* box : {ui.CheckBox1, ui.CheckBox2, ui.CheckBox3, ui.CheckBox4, ui.CheckBox5,
                           ui.CheckBox6, ui.CheckBox7, ui.CheckBox8}) {
        SCOPED_TRACE(box->objectName().toStdString());
        // The boxes start in different states, so the check is for a change and not for a fixed
        // value.
        const bool before = box->isChecked();
        // The last column of the place, to the right of the caption.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 1, box->height() / 2));
        EXPECT_NE(box->isChecked(), before);
    }
}

// Another program saved the system file after the window was filled: OK asks
// first, with No as the default answer; No goes back to the window and writes
// nothing.
TEST_F(MainWindowTest, OkOverAChangedFileAsksWithNoAsTheDefaultAndNoWritesNothing) {
    // The order matters: the window reads the file, the user changes a box, and the file is
    // replaced last. The click leaves an unsaved change that must survive the answer No.
    OpenShown(kEveryKeyChanged);
    Click(Ui().CheckBox1);
    const TShown before = Shown();
    const std::string changed = SystemFileWithOptions("BootGUI=1\r\n");
    WriteBytes(Drive().File("MSDOS.SYS"), changed);

    // Holds copies of the box's properties, taken while it is open, so that the expectations can
    // run after the click has returned.
    struct TBoxSeen {
        QString Title, Text;
        QMessageBox::Icon Icon{};
        QMessageBox::StandardButtons Buttons;
        bool NoIsDefault = false;
    } seen;
    bool boxShown = false;
    // The box runs its own loop inside the click; this answers it from there.
    QTimer answer;
    // Each tick looks for an active message box and does nothing until there is one, so it does
    // not matter how long the box takes to appear.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            // Stopped before the button is clicked, so that no further tick tries to answer a box
            // that is already closing.
            answer.stop();
            boxShown = true;
            seen = {box->windowTitle(), box->text(), box->icon(), box->standardButtons(),
                    box->defaultButton() == box->button(QMessageBox::No)};
            box->button(QMessageBox::No)->click();
        }
    });
    // Must be running before the click below, which does not return until the box has been
    // answered.
    answer.start(10);
    // Clicked directly and not through RunWith, because the program is expected to go on after No.
    Click(Ui().BitBtn1);

    ASSERT_TRUE(boxShown);
    EXPECT_EQ(seen.Title, "Quorbin");
    EXPECT_EQ(seen.Text, QString::fromStdString(Drive().File("MSDOS.SYS").string()) +
                             " has changed since it was read.\n\nSave your settings over it?");
    EXPECT_EQ(seen.Icon, QMessageBox::Question);
    EXPECT_EQ(seen.Buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_TRUE(seen.NoIsDefault);
    EXPECT_TRUE(Form1().isVisible());
    EXPECT_EQ(Shown(), before);
    EXPECT_EQ(Drive().Read("MSDOS.SYS"), changed);
    // A save puts the previous text into MSDOS.INI, as SaveWayTest checks, so its absence shows
    // that No stopped the save before that copy was made.
    EXPECT_FALSE(Drive().Read("MSDOS.INI"));
}

class DefaultsTest : public MainWindowTest, public testing::WithParamInterface<bool> {};

// The nine are the options other than Network and BootMenuDefault. The file gives those nine
// values that differ from the defaults, except DoubleBuffer=0 in the unchecked case, so an option
// left out by the button would show up.
TEST_P(DefaultsTest, PutsTheNineWindowsDefaultsIntoTheControlsAndWritesNothing) {
    const bool doubleBuffer = GetParam();
    const std::string file = SystemFileWithOptions(
        std::string("BootMulti=1\r\nBootKeys=0\r\nBootGUI=0\r\nLogo=0\r\nDoubleBuffer=") +
        (doubleBuffer ? "1" : "0") +
        "\r\nBootDelay=7\r\nBootMenu=1\r\nBootMenuDelay=-3\r\nBootWarn=0\r\nNetwork=1\r\n"
        "BootMenuDefault=4\r\n");
    OpenShown(file);
    // Brings up a hint before the button is pressed, which makes it visible whether the button
    // leaves the hint alone.
    Hover(Ui().CheckBox1);
    const QString hovered = Hint();

    Click(Ui().BitBtn3);

    // Starts with every box off. Boxes 1, 3 and 8 (BootMulti, BootMenu, DoubleBuffer) stay that
    // way, as off is their default.
    TShown expected{};
    expected.CheckBox[2] = expected.CheckBox[4] = expected.CheckBox[5] = expected.CheckBox[7] =
        true;
    expected.CheckBox[6] = true; // Network keeps its state
    expected.SpinEdit1 = "2";
    expected.SpinEdit2 = "30";
    expected.Entries = kSevenEntries;
    expected.Selected = 3; // so does the menu default
    EXPECT_EQ(Shown(), expected);
    // Clearing a checked double-buffer box brings up its text. If the box was already off nothing
    // changes there, and the hovered hint stays.
    EXPECT_EQ(Hint(), doubleBuffer ? kDoubleBufferText : hovered);
    EXPECT_EQ(Drive().Read("MSDOS.SYS"), file);
    EXPECT_FALSE(Drive().Read("MSDOS.INI"));
}

INSTANTIATE_TEST_SUITE_P(DoubleBuffer, DefaultsTest, testing::Bool(),
                         [](const auto& info) { return info.param ? "Checked" : "Unchecked"; });

// One way of ending the program. The cases are built outside any running test, so the window and
// its controls are handed to Do when the test calls it.
struct TWayCase {
    const char* Name;
    std::function<void(const TForm1Ui&, TForm1&)> Do;
    friend void PrintTo(const TWayCase& c, std::ostream* out) { *out << c.Name; }
};

class SaveWayTest : public MainWindowTest, public testing::WithParamInterface<TWayCase> {};

// Three controls are changed and the rest left alone, so the saved file must show both new and
// kept values. BootMulti goes from 1 to 0, BootKeys from 0 to 1 and BootDelay from 7 to an empty
// box.
TEST_P(SaveWayTest, SavesEveryControlKeepsTheOldFileAsCopyAndEnds) {
    OpenShown(kEveryKeyChanged);
    Click(Ui().CheckBox1);
    // Clears the line edit inside the spin edit, which leaves it without any number, something
    // that setting a value could not do.
    Ui().SpinEdit1->findChild<QLineEdit*>()->clear(); // an emptied box saves 0
    Click(Ui().CheckBox2);

    EXPECT_EQ(RunWith([this] { GetParam().Do(Ui(), Form1()); }), 0);

    EXPECT_FALSE(Form1().isVisible());
    // All eleven keys are listed, so a control saved under the wrong key, or a kept value that
    // gets lost, is noticed. The key is printed with a failure because the loop shares one
    // expectation.
    const std::pair<const char*, const char*> expected[] = {
        {"BootMulti", "0"},    {"BootKeys", "1"},  {"BootGUI", "0"},        {"Logo", "0"},
        {"DoubleBuffer", "1"}, {"BootDelay", "0"}, {"BootMenu", "1"},       {"BootMenuDelay", "-3"},
        {"BootWarn", "0"},     {"Network", "1"},   {"BootMenuDefault", "4"}};
    for (const auto& [key, value] : expected)
        EXPECT_EQ(Saved(key), value) << key;
    // The copy holds the text from before this save, without the three changes.
    EXPECT_EQ(Drive().Read("MSDOS.INI"), kEveryKeyChanged);
}

INSTANTIATE_TEST_SUITE_P(Ways, SaveWayTest,
                         testing::Values(TWayCase{"OkButton",
                                                  [](const TForm1Ui& ui, TForm1&) {
                                                      QTest::mouseClick(ui.BitBtn1, Qt::LeftButton);
                                                  }},
                                         TWayCase{"EnterOnACheckBox",
                                                  [](const TForm1Ui& ui, TForm1&) {
                                                      // The key goes to a control other than the OK
                                                      // button, so this case passes only if Enter reaches
                                                      // the window's save from there.
                                                      ui.CheckBox5->setFocus();
                                                      QTest::keyClick(ui.CheckBox5, Qt::Key_Return);
                                                  }},
                                         TWayCase{"EnterInASpinEdit",
                                                  [](const TForm1Ui& ui, TForm1&) {
                                                      ui.SpinEdit2->setFocus();
                                                      // Key_Enter is the keypad's key, where the case
                                                      // above uses Key_Return, so both keys are covered.
                                                      QTest::keyClick(ui.SpinEdit2, Qt::Key_Enter);
                                                  }},
                                         TWayCase{"SaveAndExitMenu",
                                                  [](const TForm1Ui& ui, TForm1&) {
                                                      ui.Exit1->trigger();
                                                  }}),
                         [](const auto& info) { return std::string(info.param.Name); });

class QuitWayTest : public MainWindowTest, public testing::WithParamInterface<TWayCase> {};

TEST_P(QuitWayTest, EndsWithoutWritingAnything) {
    OpenShown(kEveryKeyChanged);
    // The defaults and the switched network make the window differ from the file, so an accidental
    // save would alter MSDOS.SYS.
    Click(Ui().BitBtn3); // changes that must not be saved
    Click(Ui().CheckBox6);

    EXPECT_EQ(RunWith([this] { GetParam().Do(Ui(), Form1()); }), 0);

    EXPECT_FALSE(Form1().isVisible());
    EXPECT_EQ(Drive().Read("MSDOS.SYS"), kEveryKeyChanged);
    EXPECT_FALSE(Drive().Read("MSDOS.INI"));
}

INSTANTIATE_TEST_SUITE_P(Ways, QuitWayTest,
                         testing::Values(TWayCase{"CancelButton",
                                                  [](const TForm1Ui& ui, TForm1&) {
                                                      QTest::mouseClick(ui.BitBtn2, Qt::LeftButton);
                                                  }},
                                         TWayCase{"Esc",
                                                  [](const TForm1Ui& ui, TForm1&) {
                                                      ui.CheckBox1->setFocus();
                                                      QTest::keyClick(ui.CheckBox1, Qt::Key_Escape);
                                                  }},
                                         TWayCase{"CloseBox",
                                                  [](const TForm1Ui&, TForm1& form) {
                                                      // What the window system sends when its close
                                                      // box is pressed.
                                                      QCloseEvent close;
                                                      // Sent to the native window handle and not to the
                                                      // form, so it takes Qt's own path from window to
                                                      // widget. The handle exists because OpenShown has
                                                      // shown the form. sendEvent delivers at once and
                                                      // does not take ownership, which allows an event on
                                                      // the stack.
                                                      QApplication::sendEvent(form.windowHandle(),
                                                                              &close);
                                                  }},
                                         TWayCase{"QuitWithoutSavingMenu",
                                                  [](const TForm1Ui& ui, TForm1&) {
                                                      ui.Quitwithoutsaving1->trigger();
                                                  }}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(MainWindowTest, FailedSaveShowsTheErrorBoxKeepsTheWindowAndOkAgainSaves) {
    OpenShown(kEveryKeyChanged);
    // Gives the window values that differ from the file, so the later save can be recognised by
    // BootDelay=2 and BootMenuDelay=30.
    Click(Ui().BitBtn3);
    const TShown before = Shown();
    const QString hintBefore = Hint();

    // A folder where the system file should be cannot be read or replaced.
    const auto systemFile = Drive().File("MSDOS.SYS");
    // The original is moved and not deleted, so that the second attempt finds the very text the
    // window was filled from. A different text would bring up the question about a changed file,
    // and nothing answers a box then.
    const auto keptAside = Drive().File("MSDOS.KEEP");
    // The file has to give up its name first, as a folder cannot be created where a file exists.
    std::filesystem::rename(systemFile, keptAside);
    std::filesystem::create_directory(systemFile);

    struct TBoxSeen {
        QString Title, Text;
        QMessageBox::Icon Icon{};
        QMessageBox::StandardButtons Buttons;
    } seen;
    bool boxShown = false;
    // The box runs its own loop inside the click; this answers it from there.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            answer.stop();
            boxShown = true;
            seen = {box->windowTitle(), box->text(), box->icon(), box->standardButtons()};
            box->button(QMessageBox::Ok)->click();
        }
    });
    answer.start(10);
    Click(Ui().BitBtn1);

    ASSERT_TRUE(boxShown);
    EXPECT_EQ(seen.Title, "Quorbin");
    // The window's sentence, and the system's reason on a line of its own.
    EXPECT_EQ(seen.Text, "Unable to write to " + QString::fromStdString(systemFile.string()) +
                             ".\nIs a directory.");
    EXPECT_EQ(seen.Icon, QMessageBox::Critical);
    EXPECT_EQ(seen.Buttons, QMessageBox::Ok);
    EXPECT_TRUE(Form1().isVisible());
    // The failure must cost the user nothing: the controls and the hint are as they were, and no
    // copy was left behind.
    EXPECT_EQ(Shown(), before);
    EXPECT_EQ(Hint(), hintBefore);
    EXPECT_FALSE(Drive().Read("MSDOS.INI"));

    // The folder must go before the file can take its name back. This call removes a folder only
    // when it is empty, so it also relies on the failed save having put nothing inside.
    std::filesystem::remove(systemFile);
    std::filesystem::rename(keptAside, systemFile);
    // This time the save succeeds and ends the program, hence RunWith and its status of 0.
    EXPECT_EQ(RunWith([this] { Click(Ui().BitBtn1); }), 0);
    EXPECT_EQ(Drive().Read("MSDOS.INI"), kEveryKeyChanged);
    EXPECT_EQ(Saved("BootDelay"), "2");
    EXPECT_EQ(Saved("BootMenuDelay"), "30");
    EXPECT_FALSE(Form1().isVisible());
}

} // namespace
} // namespace quorbin::test
