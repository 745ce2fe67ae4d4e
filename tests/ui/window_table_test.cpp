// What the three windows show, held against one table written out by hand:
// captions, places and sizes, tooltips, the tab order, and the texts of the
// Note and About windows. A changed character or a moved control shows here.
#include "about_box.h"
#include "bit_btn.h"
#include "editor_fixture.h"
#include "form1_layout.h"
#include "note_window.h"
#include "panel.h"
#include "picture_view.h"
#include "window_frame.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>

#include <algorithm>
#include <string>
#include <vector>

namespace quorbin::test {

namespace {

// One line of the table. A Place of width 0 means that only the position is checked, for a control
// whose size follows its text.
struct TControlRow {
    const char* Name;
    QWidget* Control;
    QWidget* Parent;
    QRect Place;         // left, top, width, height within the parent's client area
    const char* Text;    // nullptr: not a fixed text
    const char* ToolTip; // "" for none
};

// Each class keeps its visible text under another property, so the casts are tried in turn. A
// control of no listed class gives a marker, which fails a row that expects a text instead of
// passing unnoticed.
QString TextOf(QWidget* control) {
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        return button->text();
    if (auto* box = qobject_cast<QGroupBox*>(control))
        return box->title();
    if (auto* label = qobject_cast<QLabel*>(control))
        return label->text();
    if (auto* panel = qobject_cast<TPanel*>(control))
        return panel->Caption();
    return QStringLiteral("(no text)");
}

class WindowTableTest : public TEditorTest {
protected:
    void SetUp() override { Open(Windows98SystemFile()); }

    // The rows are built anew for each call because they hold pointers to the controls of the
    // running test's window. Places are relative to the parent: CheckBox2 at (8, 40) in GroupBox1,
    // itself at (8, 0), lies at (16, 40) in the client area.
    std::vector<TControlRow> Form1Rows() {
        const TForm1Ui& ui = Ui();
        QWidget* client = ui.Client;
        // Blanks count in these texts: CheckBox3's caption ends in a space and Panel1's is a
        // single space. Trimming either one, here or in the window, makes the comparison fail.
        return {
            {"GroupBox1", ui.GroupBox1, client, {8, 0, 345, 137}, "Boot Options", ""},
            {"CheckBox2",
             ui.CheckBox2,
             ui.GroupBox1,
             {8, 40, 217, 17},
             "Enable startup Option keys (F5, F6, F8)",
             ""},
            {"CheckBox1",
             ui.CheckBox1,
             ui.GroupBox1,
             {8, 16, 193, 17},
             "Enable F4 to start old DOS version",
             ""},
            {"SpinEdit1", ui.SpinEdit1, ui.GroupBox1, {288, 12, 49, 22}, nullptr, ""},
            {"CheckBox4", ui.CheckBox4, ui.GroupBox1, {8, 64, 97, 17}, "Start Windows", ""},
            {"CheckBox5",
             ui.CheckBox5,
             ui.GroupBox1,
             {8, 88, 177, 17},
             "Show splash screen at startup",
             ""},
            {"CheckBox8",
             ui.CheckBox8,
             ui.GroupBox1,
             {8, 112, 185, 17},
             "Load double-buffer driver",
             ""},
            {"Label1", ui.Label1, ui.GroupBox1, {234, 16, 50, 13}, "Boot delay", ""},
            {"GroupBox2", ui.GroupBox2, client, {360, 0, 241, 113}, "Boot Menu Options", ""},
            {"CheckBox3",
             ui.CheckBox3,
             ui.GroupBox2,
             {8, 16, 129, 17},
             "Start with boot menu ",
             ""},
            {"SpinEdit2", ui.SpinEdit2, ui.GroupBox2, {120, 44, 49, 22}, nullptr, ""},
            {"Label2", ui.Label2, ui.GroupBox2, {26, 48, 79, 13}, "Boot menu delay", ""},
            {"RadioGroup1",
             ui.RadioGroup1,
             client,
             {360, 120, 241, 137},
             "Menu Default Option",
             ""},
            {"GroupBox3", ui.GroupBox3, client, {8, 144, 345, 81}, "Save Mode Options", ""},
            {"CheckBox6",
             ui.CheckBox6,
             ui.GroupBox3,
             {8, 40, 167, 17},
             "Show network as menu option",
             ""},
            {"CheckBox7",
             ui.CheckBox7,
             ui.GroupBox3,
             {8, 16, 225, 17},
             "Show warning when starting in save mode",
             ""},
            {"Panel1", ui.Panel1, client, {8, 232, 345, 65}, " ", ""},
            {"Label3", ui.Label3, ui.Panel1, {8, 8, 329, 49}, nullptr, ""},
            {"BitBtn1", ui.BitBtn1, client, {448, 272, 75, 25}, "OK", "Save changes and quit"},
            {"BitBtn2",
             ui.BitBtn2,
             client,
             {528, 272, 75, 25},
             "Cancel",
             "Quit without saving changes"},
            {"BitBtn3",
             ui.BitBtn3,
             client,
             {368, 272, 75, 25},
             "&Defaults",
             "Windows default values"},
        };
    }

    // The sentences are compared character for character, spelling included, so a label changed in
    // the window needs the same change here. The pieces of a long text are joined without a
    // separator, so each carries its own space at the break.
    std::vector<TControlRow> Form2Rows() {
        const TForm2Ui& ui = App().Form2().Ui();
        QWidget* window = &App().Form2();
        // Label1 has width 0 in the table, so its height of 24 is not compared either.
        return {
            {"Label1", ui.Label1, window, {8, 8, 0, 24}, "Important", ""},
            {"Label2",
             ui.Label2,
             window,
             {8, 40, 409, 33},
             "Quorbin is a util to edit MS-DOS savely. But, remember you are editting a system "
             "file, so be carefull and notn't do things you do not know the effect of!",
             ""},
            {"Label3",
             ui.Label3,
             window,
             {8, 72, 417, 41},
             "The use of this editor is at YOUR OWN RISK. You can not hold the author of this "
             "program resposible for any damage done to your computer and data on it as result of "
             "using Quorbin.",
             ""},
            {"Label6",
             ui.Label6,
             window,
             {8, 112, 417, 17},
             "If you don't agree with these terms, don't use this program and press Cancel now.",
             ""},
            {"Label4",
             ui.Label4,
             window,
             {8, 136, 417, 49},
             "To help you in case the changes have a negative effect at your system Quorbin makes "
             "a backup named MS-DOS.BAK in your C:\\ root. To restore it turn the attributes "
             "Hidden and Read Only of MS-DOS.SYS off using Windows Explorer or DOS attrib.",
             ""},
            {"Label5",
             ui.Label5,
             window,
             {8, 184, 417, 33},
             "You'll see some hints at the bottom of the window when you move your move over the "
             "checkboxes.",
             ""},
            {"BitBtn1", ui.BitBtn1, window, {176, 224, 75, 25}, "OK", ""},
        };
    }

    // Only Panel1 and OKButton sit on the window itself; the other controls are placed within the
    // panel. Image1 at top 96 with height 86 ends at 182, just above MakerLine2 at 184. Rows with
    // a null text are checked for place, parent and tooltip alone.
    std::vector<TControlRow> AboutBoxRows() {
        const TAboutBoxUi& ui = App().AboutBox().Ui();
        QWidget* window = &App().AboutBox();
        return {
            {"Panel1", ui.Panel1, window, {8, 8, 281, 217}, nullptr, ""},
            {"ProgramIcon", ui.ProgramIcon, ui.Panel1, {8, 8, 32, 32}, nullptr, ""},
            {"ProductName", ui.ProductName, ui.Panel1, {48, 3, 142, 24}, "Quorbin", ""},
            {"Version", ui.Version, ui.Panel1, {48, 29, 72, 13}, "Version 1.00", ""},
            {"Label3", ui.Label3, ui.Panel1, {48, 40, 60, 16}, "Freeware", ""},
            {"MakerLine1", ui.MakerLine1, ui.Panel1, {8, 77, 265, 20}, nullptr, ""},
            {"Image1", ui.Image1, ui.Panel1, {80, 96, 124, 86}, nullptr, ""},
            {"MakerLine2", ui.MakerLine2, ui.Panel1, {8, 184, 185, 17}, nullptr, ""},
            {"MakerLine3", ui.MakerLine3, ui.Panel1, {8, 200, 152, 13}, nullptr, ""},
            {"OKButton", ui.OKButton, window, {111, 234, 77, 27}, "OK", ""},
        };
    }

    static void ExpectRows(const char* window, const std::vector<TControlRow>& rows) {
        for (const TControlRow& row : rows) {
            // Names the row in each failure below, as in "Form1.CheckBox2", since the line number
            // is the same for all rows.
            SCOPED_TRACE(std::string(window) + "." + row.Name);
            // Stops before the pointer is used. ASSERT leaves only this function, so the rows
            // after it go unchecked while the calling test carries on.
            ASSERT_NE(row.Control, nullptr);
            // The place means nothing under another parent, so the parent is checked as well as
            // the geometry.
            EXPECT_EQ(row.Control->parentWidget(), row.Parent);
            if (row.Place.width() == 0) {
                EXPECT_EQ(row.Control->pos(), row.Place.topLeft());
            } else {
                EXPECT_EQ(row.Control->geometry(), row.Place);
            }
            if (row.Text) {
                EXPECT_EQ(TextOf(row.Control), QString::fromLatin1(row.Text));
            }
            // Compared for every row, unlike the text: "" asserts that the control has no tooltip.
            EXPECT_EQ(row.Control->toolTip(), QString::fromLatin1(row.ToolTip));
        }
    }
};

TEST_F(WindowTableTest, MainWindowControlsSitWhereTheTableSays) {
    EXPECT_EQ(Form1().windowTitle(), "Quorbin");
    ExpectRows("Form1", Form1Rows());

    // The menu bar across the top, the client area below it at the size the
    // table gives, both following the window when it is resized.
    Form1().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form1()));
    const TSize client = ClientSizeOf(Form1Layout());
    // The bar's height depends on the style and font, so it is asked for rather than written down,
    // and the expected sizes are built on it.
    const int bar = Ui().MainMenu1->sizeHint().height();
    EXPECT_EQ(Form1().size(), QSize(client.Width, bar + client.Height));
    EXPECT_EQ(Ui().MainMenu1->geometry(), QRect(0, 0, client.Width, bar));
    EXPECT_EQ(Ui().Client->geometry(), QRect(0, bar, client.Width, client.Height));
    // The growth differs in the two directions on purpose: 40 goes to the width of both the bar
    // and the client area, 30 to the client area's height alone. With a bar 20 high, the client
    // area stays at top 20.
    Form1().resize(client.Width + 40, bar + client.Height + 30);
    EXPECT_EQ(Ui().MainMenu1->width(), client.Width + 40);
    EXPECT_EQ(Ui().Client->geometry(), QRect(0, bar, client.Width + 40, client.Height + 30));
}

TEST_F(WindowTableTest, NoteWindowSaysWhatTheTableSays) {
    EXPECT_EQ(App().Form2().windowTitle(), "Form2");
    // The rows are read without opening the window, so its texts and places must already be set
    // while it is hidden.
    ExpectRows("Form2", Form2Rows());
}

TEST_F(WindowTableTest, AboutWindowSaysWhatTheTableSays) {
    EXPECT_EQ(App().AboutBox().windowTitle(), "About Tovarin");
    EXPECT_EQ(App().AboutBox().size(), QSize(298, 267));
    ExpectRows("AboutBox", AboutBoxRows());
}

// The control that a widget of the focus chain belongs to: a radio button is
// its group's, a spin edit's line edit is the spin edit's.
QWidget* TableControlOf(QWidget* widget, const std::vector<QWidget*>& controls) {
    // The widget itself is tried first, then its parents. The line edit inside SpinEdit1 is not in
    // the list, but its parent is, so SpinEdit1 is returned. Past the top-level window the parent
    // is null and the answer is nullptr.
    for (; widget; widget = widget->parentWidget())
        if (std::find(controls.begin(), controls.end(), widget) != controls.end())
            return widget;
    return nullptr;
}

TEST_F(WindowTableTest, TabGoesThroughTheContainersInTheirOrderAndWithinEachInItsOwn) {
    const TForm1Ui& ui = Ui();
    // The order is neither top to bottom nor left to right: CheckBox2 comes before CheckBox1
    // though it sits lower, and BitBtn3 comes last though it is the leftmost button. Group boxes 1
    // to 3 are left out, as they are containers and not stops.
    const std::vector<QWidget*> expected = {
        ui.CheckBox2, ui.CheckBox1, ui.SpinEdit1, ui.CheckBox4,   ui.CheckBox5,
        ui.CheckBox8, ui.CheckBox3, ui.SpinEdit2, ui.RadioGroup1, ui.CheckBox6,
        ui.CheckBox7, ui.BitBtn1,   ui.BitBtn2,   ui.BitBtn3};
    std::vector<QWidget*> seen;
    QWidget* widget = ui.CheckBox2;
    // The focus chain is a ring, so a control that never turns up would keep the loop going
    // forever; the 200 steps end it, and the shorter list then fails the comparison.
    for (int step = 0; step < 200 && seen.size() < expected.size(); ++step) {
        // The focus policy is asked of the widget in the chain, not of the control it belongs to.
        // Neighbours of one control, such as a spin edit and its line edit, count once, but a
        // control met again after another is added again and so shows as a wrong order.
        if (QWidget* control = TableControlOf(widget, expected);
            control && widget->focusPolicy() & Qt::TabFocus &&
            (seen.empty() || seen.back() != control))
            seen.push_back(control);
        widget = widget->nextInFocusChain();
    }
    // Names are compared instead of pointers so that a failure prints a readable order.
    std::vector<std::string> names, expectedNames;
    for (QWidget* control : seen)
        names.push_back(control->objectName().toStdString());
    for (QWidget* control : expected)
        expectedNames.push_back(control->objectName().toStdString());
    EXPECT_EQ(names, expectedNames);
}

} // namespace

} // namespace quorbin::test
