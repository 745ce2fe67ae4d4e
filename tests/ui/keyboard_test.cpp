// The keyboard of the main window on Qt's offscreen platform: Enter and Esc
// from any control, the default frame, and the Tab order with the radio group
// in its place; and the keys of a radio group on its own.

#include "editor_fixture.h"

#include <QApplication>
#include <QSignalSpy>

namespace quorbin::test {

namespace {

// A control as the messages name it: a radio button by its text.
QString Named(const QWidget* control) {
    // Qt reports no focus widget when no control has the focus, for example after the window has
    // closed.
    if (!control)
        return "(no control)";
    if (const auto* radio = qobject_cast<const QRadioButton*>(control))
        return "radio " + radio->text();
    return control->objectName();
}

// Keys go to the focus widget of the active window, so tests call this before pressing any. A
// failed assertion here leaves just this function; callers wrap it in ASSERT_NO_FATAL_FAILURE to
// stop the test as well.
void Activate(QWidget& window) {
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

// Presses the key on the focused control; returns the control that has the
// focus afterwards.
QWidget* Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // Some control must have the focus already. The focus is asked for again after the key,
    // because the key may have moved it.
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    return QApplication::focusWidget();
}

// Walks the whole ring forwards and then backwards. With 14 stops, the 14th Tab gives 14 % 14 = 0,
// the first stop again; from there the first Shift+Tab gives (14 - 1) % 14 = 13, the last one. The
// list must not be empty. Names are compared instead of pointers so that a failure can be read.
void ExpectTabCycleBothWays(const QList<QWidget*>& stops) {
    const auto count = static_cast<int>(stops.size());
    stops[0]->setFocus(Qt::OtherFocusReason);
    for (int i = 1; i <= count; ++i)
        ASSERT_EQ(Named(Press(Qt::Key_Tab)), Named(stops[i % count])) << i << " Tab";
    for (int i = 1; i <= count; ++i)
        ASSERT_EQ(Named(Press(Qt::Key_Tab, Qt::ShiftModifier)), Named(stops[(count - i) % count]))
            << i << " Shift+Tab";
}

// The stored number counts from 1: "Confirming every step" is the fourth of six entries without
// the network and the fifth of seven with it.
struct TTabCase {
    const char* Name;
    const char* Network;
    const char* BootMenuDefault; // "Confirming every step" in the list of `Network`
    bool SwitchNetwork;
};

class TabOrderTest : public TEditorTest, public testing::WithParamInterface<TTabCase> {};

TEST_P(TabOrderTest, RunsThroughTheWindowWithTheRadioGroupOnItsCheckedEntry) {
    const TTabCase& c = GetParam();
    Open(SystemFileWithOptions(std::string("Network=") + c.Network +
                               "\r\nBootMenuDefault=" + c.BootMenuDefault + "\r\n"));
    ASSERT_NO_FATAL_FAILURE(Activate(Form1()));
    const TForm1Ui& ui = Ui();
    if (c.SwitchNetwork)
        Click(ui.CheckBox6); // rebuilds the entries of the radio group

    // Read after the click, because switching the network moves the entry: from index 3 to 4 when
    // it goes on, from 4 to 3 when it goes off.
    const int checked = ui.RadioGroup1->ItemIndex();
    ASSERT_GE(checked, 0);
    ASSERT_EQ(ui.RadioGroup1->Button(checked)->text(), "Confirming every step");
    // The radio group counts as one stop, its checked entry; the other entries are skipped in both
    // directions.
    ExpectTabCycleBothWays({ui.CheckBox2, ui.CheckBox1, ui.SpinEdit1, ui.CheckBox4, ui.CheckBox5,
                            ui.CheckBox8, ui.CheckBox3, ui.SpinEdit2,
                            ui.RadioGroup1->Button(checked), ui.CheckBox6, ui.CheckBox7, ui.BitBtn1,
                            ui.BitBtn2, ui.BitBtn3});
}

INSTANTIATE_TEST_SUITE_P(Networks, TabOrderTest,
                         testing::Values(TTabCase{"NetworkOff", "0", "4", false},
                                         TTabCase{"NetworkOn", "1", "5", false},
                                         TTabCase{"NetworkSwitchedOn", "0", "4", true},
                                         TTabCase{"NetworkSwitchedOff", "1", "5", true}),
                         [](const auto& info) { return std::string(info.param.Name); });

enum class TOutcome { Saves, Quits, StaysOpen };

// Control and Framed are functions because the widgets do not exist until the test has opened its
// window, long after the table is built.
struct TEnterCase {
    const char* Name;
    // Where the focus goes after it has been on OK.
    std::function<QWidget*(const TForm1Ui&)> Control;
    // The button that then wears the default frame.
    std::function<TBitBtn*(const TForm1Ui&)> Framed;
    TOutcome Outcome;
};

class EnterAfterOkTest : public TEditorTest, public testing::WithParamInterface<TEnterCase> {};

TEST_P(EnterAfterOkTest, AnswersOkUnlessAnotherButtonHasTheFocus) {
    const TEnterCase& c = GetParam();
    Open(Windows98SystemFile());
    ASSERT_NO_FATAL_FAILURE(Activate(Form1()));
    const TForm1Ui& ui = Ui();
    // OK has the focus first, so the test sees whether the default frame stays on OK or moves
    // along with the focus.
    ui.BitBtn1->setFocus(Qt::TabFocusReason);
    c.Control(ui)->setFocus(Qt::TabFocusReason);
    ui.CheckBox1->setChecked(false); // a change that only a save writes

    const TBitBtn* framed = c.Framed(ui);
    // Exactly one of the three buttons may be the default; two framed buttons would fail here as
    // well.
    for (const TBitBtn* button : {ui.BitBtn1, ui.BitBtn2, ui.BitBtn3})
        EXPECT_EQ(button->isDefault(), button == framed) << button->objectName().toStdString();

    // This key press leaves the window open, so it is sent without the application's loop, which
    // would not end by itself.
    if (c.Outcome == TOutcome::StaysOpen) {
        Press(Qt::Key_Return);
        EXPECT_FALSE(ui.CheckBox8->isChecked()); // the Windows default
        EXPECT_TRUE(Form1().isVisible());
        // A save leaves the old system file behind as MSDOS.INI, so its absence shows that nothing
        // was saved.
        EXPECT_FALSE(Drive().Read("MSDOS.INI"));
        return;
    }
    EXPECT_EQ(RunWith([] { Press(Qt::Key_Return); }), 0);
    EXPECT_FALSE(Form1().isVisible());
    // A missing file or key becomes "(none)", which matches neither expected value. The stock file
    // has BootMulti=1 and the test unchecked its box, so "0" means saved and "1" means untouched.
    const std::string bootMulti =
        OptionValue(Drive().Read("MSDOS.SYS").value_or(""), "BootMulti").value_or("(none)");
    EXPECT_EQ(bootMulti, c.Outcome == TOutcome::Saves ? "0" : "1");
}

// A plain function, so that it can serve both as the control to focus and as the button expected
// to be framed.
TBitBtn* Ok(const TForm1Ui& ui) {
    return ui.BitBtn1;
}

INSTANTIATE_TEST_SUITE_P(
    Controls, EnterAfterOkTest,
    testing::Values(TEnterCase{"CheckBox", [](const TForm1Ui& ui) { return ui.CheckBox4; }, Ok,
                               TOutcome::Saves},
                    TEnterCase{"SpinEdit", [](const TForm1Ui& ui) { return ui.SpinEdit1; }, Ok,
                               TOutcome::Saves},
                    TEnterCase{"RadioGroup",
                               [](const TForm1Ui& ui) { return ui.RadioGroup1->Button(0); }, Ok,
                               TOutcome::Saves},
                    TEnterCase{"OkItself", Ok, Ok, TOutcome::Saves},
                    TEnterCase{"CancelButton", [](const TForm1Ui& ui) { return ui.BitBtn2; },
                               [](const TForm1Ui& ui) { return ui.BitBtn2; }, TOutcome::Quits},
                    TEnterCase{"DefaultsButton", [](const TForm1Ui& ui) { return ui.BitBtn3; },
                               [](const TForm1Ui& ui) { return ui.BitBtn3; }, TOutcome::StaysOpen}),
    [](const auto& info) { return std::string(info.param.Name); });

class EscTest : public TEditorTest, public testing::WithParamInterface<bool> {};

TEST_P(EscTest, QuitsWithoutWritingFromARadioButtonOrAButton) {
    Open(Windows98SystemFile());
    ASSERT_NO_FATAL_FAILURE(Activate(Form1()));
    // The cast gives both branches one pointer type, as a button and a radio button do not convert
    // to each other.
    QWidget* control =
        GetParam() ? static_cast<QWidget*>(Ui().BitBtn3) : Ui().RadioGroup1->Button(0);
    control->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(RunWith([] { Press(Qt::Key_Escape); }), 0);
    EXPECT_FALSE(Form1().isVisible());
    EXPECT_FALSE(Drive().Read("MSDOS.INI"));
}

INSTANTIATE_TEST_SUITE_P(FocusOnAButton, EscTest, testing::Bool());

// A radio group between two check boxes, as in a window.
class RadioGroupKeysTest : public testing::Test {
protected:
    void SetUp() override {
        window_.resize(200, 160);
        before_->setObjectName("before");
        after_->setObjectName("after");
        before_->setGeometry(0, 0, 200, 20);
        group_->setGeometry(0, 20, 200, 120);
        after_->setGeometry(0, 140, 200, 20);
        group_->SetItems({"a", "b", "c"});
        // The window is shown after the entries are in place. A fatal failure in SetUp keeps the
        // test body from running.
        ASSERT_NO_FATAL_FAILURE(Activate(window_));
    }

    // Declared first because the controls below take it as their parent while they are
    // constructed; as the parent it also deletes them.
    QWidget window_;
    QCheckBox* before_ = new QCheckBox("before", &window_);
    TRadioGroup* group_ = new TRadioGroup("Choice", &window_);
    QCheckBox* after_ = new QCheckBox("after", &window_);
};

TEST_F(RadioGroupKeysTest, TabEntersOnTheChosenEntryOrTheFirstAndLeavesFromAnyEntry) {
    before_->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(Press(Qt::Key_Tab), group_->Button(0)); // nothing chosen
    EXPECT_EQ(group_->ItemIndex(), -1);               // entering chooses nothing
    EXPECT_EQ(Press(Qt::Key_Tab), after_);
    group_->SetItemIndex(2);
    EXPECT_EQ(Press(Qt::Key_Tab, Qt::ShiftModifier), group_->Button(2));
    EXPECT_EQ(Press(Qt::Key_Tab, Qt::ShiftModifier), before_);

    // The focus is on entry 0 while entry 2 is the chosen one. Tab must leave the group from here
    // and not stop at the chosen entry first.
    group_->Button(0)->setFocus(Qt::MouseFocusReason); // an entry not chosen
    EXPECT_EQ(Press(Qt::Key_Tab), after_);
    group_->Button(1)->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(Press(Qt::Key_Tab, Qt::ShiftModifier), before_);
}

TEST_F(RadioGroupKeysTest, ArrowsMoveTheChoiceRoundTheEntriesAsTheUsersChoice) {
    QSignalSpy clicked(group_, &TRadioGroup::ItemClicked);
    group_->SetItemIndex(0);
    group_->Button(0)->setFocus(Qt::TabFocusReason);
    // Starting from 0, the third step wraps from the last entry to the first and the fourth wraps
    // back. Down and Right go forwards, Up and Left backwards.
    const std::pair<Qt::Key, int> steps[] = {{Qt::Key_Down, 1},
                                             {Qt::Key_Right, 2},
                                             {Qt::Key_Down, 0},
                                             {Qt::Key_Up, 2},
                                             {Qt::Key_Left, 1}};
    for (const auto& [key, index] : steps) {
        EXPECT_EQ(Press(key), group_->Button(index)) << static_cast<int>(key);
        EXPECT_EQ(group_->ItemIndex(), index);
        // takeLast() must not be called on an empty list. It removes the newest signal, whose
        // first argument is the index of the chosen entry.
        ASSERT_FALSE(clicked.isEmpty());
        EXPECT_EQ(clicked.takeLast().at(0).toInt(), index);
    }
}

// Qt puts a new widget at the end of the window's Tab order, so entries made after the window was
// built would come after the last check box unless they are moved to their group's place.
TEST_F(RadioGroupKeysTest, NewEntriesKeepTheirPlaceInTheTabOrder) {
    group_->SetItems({"x", "y"});
    group_->SetItemIndex(1);
    before_->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(Named(Press(Qt::Key_Tab)), "radio y");
    EXPECT_EQ(Press(Qt::Key_Tab), after_);
    EXPECT_EQ(Press(Qt::Key_Tab, Qt::ShiftModifier), group_->Button(1));
}

} // namespace
} // namespace quorbin::test
