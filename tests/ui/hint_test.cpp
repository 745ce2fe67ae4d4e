// The hint panel: what moving the mouse over a setting, and changing the
// double-buffer setting, puts into it.

#include "editor_fixture.h"

namespace quorbin::test {

namespace {

// Control is the object name by which the test finds the widget, so it must match the name set in
// the window. The order of the table below matters as well: one test takes the text of CheckBox8
// by its index, 7.
struct THoverCase {
    const char* Control;
    const char* Text;
};

// The texts as the program must show them, spelling included.
const THoverCase kHoverCases[] = {
    {"CheckBox1", "Allows you to start your previous DOS version by pressing F4. Bootdelay sets "
                  "the time you have to press the key."},
    {"CheckBox2", "This option enables the startup option keys F5, F6 and F8. It's recommended to "
                  "enable this option. Bootdelay sets the time you have to press hese keys."},
    {"CheckBox4", "Enabeling this option stats to Windows, disabeling it starts up to DOS prompt. "
                  "It's recommended to enable this option."},
    {"CheckBox5", "With this option you can switch the Windows startup screen on or off. Tip: you "
                  "can also change this screen using Fandrel."},
    {"CheckBox3", "Enabeling this option shows the boot menu at startup. Boot delay sets the delay "
                  "time before moving on with the default option set in Menu Default Option."},
    {"CheckBox7", "Enabeling this option shows a warning when Windows starts up in Save Mode. "
                  "It's recommended to enable this option."},
    {"CheckBox6", "This adds the option 'Start in Save Mode with network support'. You should "
                  "leave it as Windows sets it: Enabeld with network disabled if you don't use a "
                  "network."},
    {"CheckBox8", "This option starts Scandisk the next time you start-up after a bad shutdown. It "
                  "helps you to fix problems on your harddisk caused by the bad shut down."},
    {"Label2", "Set the delay time for showing the menu before moving on with the default option. "
               "Windows default 30 seconds."},
    {"Label1", "Sets the delay time to give you a chance to press the option keys F4, F5, F6, F8. "
               "Windows Default 2 seconds."},
};

// Comes from a change of CheckBox8 and not from hovering over it, so it has no row in the table
// above.
const QString kDoubleBufferText =
    "This option enables the loading of a double-buffer driver for a SCSI controller. Leave "
    "unchecked if you don't have a SCSI controller.";

class HintTest : public TEditorTest {};

TEST_F(HintTest, OpensWithTheInvitationToHover) {
    // The stock file has DoubleBuffer=1, which would open the window with the double-buffer text
    // instead. The 14 is the length of "DoubleBuffer=1". The search must succeed, since replace()
    // throws when given the position of a failed find().
    OpenShown(Windows98SystemFile().replace(Windows98SystemFile().find("DoubleBuffer=1"), 14,
                                         "DoubleBuffer=0"));
    EXPECT_EQ(Hint(), "Move your mouse over an item to read more details about it.");
}

TEST_F(HintTest, MovingOverEachSettingShowsItsTextWhichStaysAfterwards) {
    OpenShown(Windows98SystemFile());
    for (const THoverCase& hover : kHoverCases) {
        auto* control = Form1().findChild<QWidget*>(hover.Control);
        // Stops the test before a control that was not found is passed on to the mouse functions.
        ASSERT_NE(control, nullptr) << hover.Control;
        Hover(control);
        EXPECT_EQ(Hint(), hover.Text) << hover.Control;
        // Controls without a text of their own leave it as it is.
        Hover(Ui().SpinEdit1);
        Hover(Ui().BitBtn1);
        Hover(Ui().Panel1);
        // Checked a second time after the mouse has crossed three other controls, which shows that
        // leaving a setting does not clear its text.
        EXPECT_EQ(Hint(), hover.Text) << hover.Control;
    }
}

TEST_F(HintTest, DoubleBufferBoxShowsOneTextOnHoverAndAnotherOnEveryChange) {
    // The box starts unchecked, so the first click below checks it and the second unchecks it.
    OpenShown(SystemFileWithOptions("DoubleBuffer=0\r\n"));
    const QString scandisk = kHoverCases[7].Text;
    Hover(Ui().CheckBox8);
    EXPECT_EQ(Hint(), scandisk);
    Click(Ui().CheckBox8);
    EXPECT_EQ(Hint(), kDoubleBufferText);
    // The click was at (5, 5) and this hover goes to (3, 3) and then (6, 6), so the box gets real
    // moves and can put its own text back.
    Hover(Ui().CheckBox8);
    EXPECT_EQ(Hint(), scandisk);
    Click(Ui().CheckBox8); // unchecking is a change too
    EXPECT_EQ(Hint(), kDoubleBufferText);
}

} // namespace
} // namespace quorbin::test
