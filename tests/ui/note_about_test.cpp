// The Note and About windows beside the main window, and the end of the
// program with them.

#include "about_box.h"
#include "bit_btn.h"
#include "editor_fixture.h"
#include "note_window.h"
#include "picture_view.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QWindow>

namespace quorbin::test {

namespace {

// Counts and sends events at the level of real windows, so that the tests see what a user would:
// how many windows are up, and what a close box does to them.
class NoteAboutTest : public TEditorTest {
protected:
    // topLevelWidgets() lists hidden windows too, so visibility is asked separately. The cast
    // gives null for other classes and the product adds 1 or 0; with QWidget as the type, each
    // visible top-level widget counts.
    template <typename Window> int VisibleCount() {
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            count += qobject_cast<Window*>(widget) && widget->isVisible();
        return count;
    }
    // Pixels of the control that are not its window's ground colour.
    static int DrawnPixels(QWidget* control) {
        // grab() paints the control into an image of its own, so another window lying over it does
        // not change the count.
        const QImage image = control->grab().toImage();
        const QRgb ground = control->palette().color(QPalette::Window).rgb();
        int drawn = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                drawn += image.pixel(x, y) != ground;
        return drawn;
    }
    // The event goes to the QWindow, the way the platform delivers a close, not to the widget.
    // windowHandle() is null until the native window exists, so the window has to be shown first.
    // sendEvent() returns after handling, so visibility can be checked at once.
    static void PressCloseBox(QWidget& window) {
        QCloseEvent close;
        QApplication::sendEvent(window.windowHandle(), &close);
    }
};

TEST_F(NoteAboutTest, NoteOpensOnceBesideTheMainWindowAndHidesByOkOrCloseBox) {
    OpenShown(Windows98SystemFile());
    TForm2& note = App().Form2();
    EXPECT_FALSE(note.isVisible());

    Ui().Note1->trigger();
    // A second trigger while the window is open must bring up the same one; a new window for each
    // trigger would make the count 2.
    Ui().Note1->trigger();
    EXPECT_EQ(VisibleCount<TForm2>(), 1);
    EXPECT_EQ(note.windowTitle(), "Form2");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr); // the main window stays usable
    Click(Ui().CheckBox1);
    // The Windows 98 file starts with this box checked, so one click that gets through leaves it
    // unchecked; a blocked click would leave it as it was.
    EXPECT_FALSE(Ui().CheckBox1->isChecked());

    QTest::mouseClick(note.Ui().BitBtn1, Qt::LeftButton);
    EXPECT_FALSE(note.isVisible());

    Ui().Note1->trigger();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&note));
    EXPECT_TRUE(note.Ui().Label5->text().startsWith("You'll see some hints"));
    PressCloseBox(note);
    EXPECT_FALSE(note.isVisible());
}

TEST_F(NoteAboutTest, AboutOpensOnceCentredWithOkFocusedAndHidesByOk) {
    OpenShown(Windows98SystemFile());
    TAboutBox& about = App().AboutBox();
    EXPECT_FALSE(about.isVisible());

    Ui().About1->trigger();
    Ui().About1->trigger();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    EXPECT_EQ(VisibleCount<TAboutBox>(), 1);
    EXPECT_EQ(about.windowTitle(), "About Tovarin");
    EXPECT_EQ(about.size(), QSize(298, 267));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(about.Ui().OKButton->hasFocus());

    QTest::keyClick(about.Ui().OKButton, Qt::Key_Return);
    EXPECT_FALSE(about.isVisible());
    // The window is only hidden by OK, so the reference taken at the start still names the window
    // that opens again.
    Ui().About1->trigger();
    EXPECT_TRUE(about.isVisible());
}

TEST_F(NoteAboutTest, PicturesAndGlyphsOfTheHiddenWindowsAreDrawnWhenShown) {
    OpenShown(Windows98SystemFile());
    TAboutBox& about = App().AboutBox();
    Ui().About1->trigger();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    // Most of the About picture is drawing; the program icon fills its square.
    EXPECT_GT(DrawnPixels(about.Ui().Image1), 124 * 86 / 4);
    // Both limits are a quarter of the area: 10664 / 4 = 2666 pixels for the picture and 1024 / 4
    // = 256 for the icon. A blank control stays near zero.
    EXPECT_GT(DrawnPixels(about.Ui().ProgramIcon), 32 * 32 / 4);

    const QIcon glyph = about.Ui().OKButton->icon();
    const QImage normal = glyph.pixmap(QSize(16, 16)).toImage();
    const QImage disabled = glyph.pixmap(QSize(16, 16), QIcon::Disabled).toImage();
    EXPECT_EQ(normal.size(), QSize(16, 16));
    // A pixmap of the right size can still be wholly transparent, so the pixels with some opacity
    // are counted; more than 16 of the 256 must have it.
    int opaque = 0;
    for (int y = 0; y < normal.height(); ++y)
        for (int x = 0; x < normal.width(); ++x)
            opaque += qAlpha(normal.pixel(x, y)) != 0;
    EXPECT_GT(opaque, 16);
    EXPECT_NE(normal, disabled); // greyed as the style greys any icon
    EXPECT_EQ(glyph.pixmap(QSize(32, 32)).size(), QSize(32, 32)); // scaled, not cut

    // The Note's heading is sized to its text as it is shown.
    TForm2& note = App().Form2();
    Ui().Note1->trigger();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&note));
    EXPECT_GE(note.Ui().Label1->width(), note.Ui().Label1->sizeHint().width());
}

TEST_F(NoteAboutTest, ClosingTheMainWindowEndsTheLoopAndClosesNoteAndAbout) {
    OpenShown(Windows98SystemFile());
    const int result = RunWith([this] {
        Ui().Note1->trigger();
        Ui().About1->trigger();
        PressCloseBox(Form1());
    });
    EXPECT_EQ(result, 0);
    // Counting as QWidget takes in the main window, the Note and About alike, so one left visible
    // fails the test.
    EXPECT_EQ(VisibleCount<QWidget>(), 0);
}

TEST_F(NoteAboutTest, SavingWithTheNoteOpenSavesAndClosesTheNote) {
    OpenShown(SystemFileWithOptions("BootMulti=0\r\n"));
    Ui().Note1->trigger();
    Click(Ui().CheckBox1);
    EXPECT_EQ(RunWith([this] { Click(Ui().BitBtn1); }), 0);
    // The file starts with BootMulti=0 and one click turns it to 1. A missing file reads as empty
    // text, which has no such key, so the comparison fails instead of throwing.
    EXPECT_EQ(OptionValue(Drive().Read("MSDOS.SYS").value_or(""), "BootMulti"), "1");
    EXPECT_FALSE(App().Form2().isVisible());
}

} // namespace
} // namespace quorbin::test
