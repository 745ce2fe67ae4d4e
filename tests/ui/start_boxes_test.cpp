// What the Qt face shows before its windows: the file chooser that asks for
// the drive, and the box that refuses one, in the look of the editor's boxes.

#include "application.h"
#include "drive_choice.h"
#include "error_box.h"
#include "image_formats.h"
#include "qt_printers.h"
#include "refusal.h"
#include "scratch_drive.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>

#include <gtest/gtest.h>

#include <typeinfo>

namespace quorbin::test {

namespace {

namespace fs = std::filesystem;

// What a box looks like, as far as the look of the application makes it.
struct TBoxLook {
    std::string StyleType; // the style's class
    std::string StyleName;
    QFont BoxFont, TextFont;
    QPalette Palette;
    QMessageBox::Icon Icon{};
    QString Title;
};

TBoxLook LookOf(const QMessageBox& box) {
    const auto* text = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    return {typeid(*box.style()).name(),
            box.style()->name().toStdString(),
            box.font(),
            text ? text->font() : QFont(),
            box.palette(),
            box.icon(),
            box.windowTitle()};
}

// A refusal at start comes before the editor's windows are made; its box
// must look as the editor's error box does all the same.
TEST(StartBoxesTest, TheRefusalBoxHasTheLookOfTheEditorsErrorBox) {
    // Qt's own look, as a process that made no editor window has it.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const QFont plainFont(QStringLiteral("DejaVu Sans"), 13);
    QApplication::setFont(plainFont);
    QApplication::setPalette(QApplication::style()->standardPalette());

    std::optional<TBoxLook> refusal;
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            refusal = LookOf(*box);
            box->accept();
        }
    });
    testing::internal::CaptureStderr();
    char name[] = "quorbin";
    ReportRefusal("'/mnt/win98' holds no MSDOS.SYS", name);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(refusal);

    const TScratchDrive drive(Windows98SystemFile());
    const TApplication editor(drive.Folder());
    const TBoxLook error = LookOf(*MakeErrorBox(QStringLiteral("Quorbin"), QStringLiteral("x")));
    EXPECT_NE(error.TextFont, plainFont); // the editor's look is not Qt's own
    EXPECT_EQ(refusal->StyleType, error.StyleType);
    EXPECT_EQ(refusal->StyleName, error.StyleName);
    EXPECT_EQ(refusal->BoxFont, error.BoxFont);
    EXPECT_EQ(refusal->TextFont, error.TextFont);
    EXPECT_EQ(refusal->Palette, error.Palette);
    EXPECT_EQ(refusal->Icon, QMessageBox::Critical);
    EXPECT_EQ(refusal->Title, "Quorbin");
}

// Without DRIVE, and without the system file in the current folder, the
// chooser asks; it starts in that folder and offers every kind of disk image
// in the table of formats, in both letter cases.
TEST(StartBoxesTest, TheFileChooserStartsInTheCurrentFolderAndOffersEveryImageFormat) {
    const TScratchDrive folder(std::nullopt);
    WriteBytes(folder.File("win98.vhdx"), "");
    const TInFolder inFolder(folder.Folder());

    QString title;
    QStringList filters;
    fs::path startFolder;
    // The chooser runs its own loop; this looks at it from there and picks
    // the image. A pick that did not close it (a box saying the file is not
    // there, then the chooser) is cancelled.
    bool looked = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (looked) {
            if (auto* left = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                left->reject();
            return;
        }
        auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!chooser)
            return;
        looked = true;
        title = chooser->windowTitle();
        filters = chooser->nameFilters();
        startFolder = chooser->directory().absolutePath().toStdString();
        chooser->selectFile(QStringLiteral("win98.vhdx"));
        // As its Open button does; queued, so that a box it opens finds this
        // timer free to answer it.
        QMetaObject::invokeMethod(chooser, "accept", Qt::QueuedConnection);
    });
    look.start(10);
    const std::optional<fs::path> picked = AskForDriveFolder();
    look.stop();

    ASSERT_TRUE(looked);
    EXPECT_EQ(title, "Quorbin: choose MSDOS.SYS of the Windows drive, or a disk image");
    EXPECT_TRUE(fs::equivalent(startFolder, folder.Folder())) << startFolder;
    ASSERT_FALSE(filters.isEmpty());
    EXPECT_EQ(filters.front(),
              "MSDOS.SYS and disk images (MSDOS.SYS *.img *.ima *.hdd *.vfd *.raw *.vhd *.vdi "
              "*.qcow2 *.vmdk *.vhdx msdos.sys *.IMG *.IMA *.HDD *.VFD *.RAW *.VHD *.VDI *.QCOW2 "
              "*.VMDK *.VHDX)");
    EXPECT_EQ(filters.back(), "All files (*)");
    // Each kind of the table also on its own, and in the first entry.
    for (const TImageFileKind& kind : ImageFileKinds()) {
        QStringList lower, upper;
        for (std::string_view extension : kind.Extensions) {
            lower << "*." + QString::fromStdString(std::string(extension));
            upper << lower.back().toUpper();
            EXPECT_TRUE(filters.front().contains(" " + lower.back() + " ") &&
                        filters.front().contains(" " + upper.back()))
                << extension;
        }
        const QString own = QString::fromStdString(std::string(kind.Title)) + " (" +
                            (lower + upper).join(' ') + ")";
        EXPECT_TRUE(filters.contains(own)) << own.toStdString();
    }
    EXPECT_EQ(filters.size(), static_cast<qsizetype>(ImageFileKinds().size()) + 2);
    // What is picked there is what the start opens.
    ASSERT_TRUE(picked);
    EXPECT_TRUE(fs::equivalent(*picked, folder.File("win98.vhdx"))) << *picked;
}

} // namespace
} // namespace quorbin::test
