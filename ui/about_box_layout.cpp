#include "about_box.h"
#include "artwork.h"
#include "bit_btn.h"
#include "classic_font.h"
#include "layout_helpers.h"
#include "panel.h"

#include <QLabel>

namespace quorbin {

namespace {

const QSize kClientSize(298, 267);

QLabel* MakePicture(const QPixmap& pixmap, QWidget* parent, const char* name, QRect geometry) {
    auto* label = Place(new QLabel(parent), name, geometry);
    label->setPixmap(pixmap);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QLabel* MakeBoldLabel(const QString& text, int pixelHeight, QWidget* parent, const char* name,
                      QRect geometry) {
    QLabel* label = MakeLabel(text, parent, name, geometry, false);
    label->setFont(ClassicFont(pixelHeight, true));
    QPalette black = label->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(black);
    return label;
}

} // namespace

TAboutBoxUi SetupAboutBox(QWidget* window) {
    TAboutBoxUi ui{};
    window->setObjectName(QStringLiteral("AboutBox"));
    window->setWindowTitle(QStringLiteral("About Tovarin"));
    // A dialog frame of fixed size, with no buttons in its title bar.
    window->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    window->setFixedSize(kClientSize);
    window->setFont(ClassicFont(13));

    ui.Panel1 = Place(new TPanel(QString(), window), "Panel1", {8, 8, 281, 217});
    QWidget* panel = ui.Panel1;
    ui.ProgramIcon = MakePicture(ProgramIcon(), panel, "ProgramIcon", {8, 8, 32, 32});
    ui.ProductName =
        MakeBoldLabel(QStringLiteral("Quorbin"), 19, panel, "ProductName", {48, 3, 142, 24});
    ui.Version =
        MakeBoldLabel(QStringLiteral("Version 1.00"), 11, panel, "Version", {48, 29, 72, 13});
    ui.Label3 = MakeLabel(QStringLiteral("Freeware"), panel, "Label3", {48, 40, 60, 16}, false);
    ui.MakerLine1 = MakeBoldLabel(QStringLiteral("Boot settings editor for Windows 9x"), 13, panel,
                                  "MakerLine1", {8, 77, 265, 20});
    ui.MakerLine1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    ui.Image1 = MakePicture(AboutPicture(), panel, "Image1", {80, 96, 124, 86});
    ui.MakerLine2 = MakeBoldLabel(QStringLiteral("Edits [Options] of MSDOS.SYS"), 11, panel,
                                  "MakerLine2", {8, 184, 185, 17});
    ui.MakerLine3 = MakeBoldLabel(QStringLiteral("Written in C++ with Qt 6"), 11, panel,
                                  "MakerLine3", {8, 200, 152, 13});

    ui.OKButton = Place(new TBitBtn(TBitBtnKind::OK, QStringLiteral("OK"), window), "OKButton",
                        {111, 234, 77, 27});
    ui.OKButton->setFont(ClassicFont(11, true));
    return ui;
}

} // namespace quorbin
