#include "bit_btn.h"
#include "classic_font.h"
#include "layout_helpers.h"
#include "note_window.h"

#include <QLabel>

namespace quorbin {

namespace {
const QSize kOuterSize(435, 285);
const QPoint kScreenPosition(200, 107);
} // namespace

TForm2Ui SetupForm2(QWidget* window) {
    TForm2Ui ui{};
    window->setObjectName(QStringLiteral("Form2"));
    window->setWindowTitle(QStringLiteral("Form2"));
    window->setFont(ClassicFont(11));

    ui.Label1 = MakeLabel(QStringLiteral("Important"), window, "Label1", {8, 8, 87, 24}, false);
    ui.Label1->setFont(ClassicFont(19, true, true));
    QPalette black = ui.Label1->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    ui.Label1->setPalette(black);
    // The one label that sizes itself to its text: a stand-in face may need
    // more room than the classic one did.
    ui.Label1->resize(ui.Label1->sizeHint().expandedTo(ui.Label1->size()));

    ui.Label2 = MakeLabel(
        QStringLiteral("Quorbin is a util to edit MS-DOS savely. But, remember you are editting a "
                       "system file, so be carefull and notn't do things you do not know the "
                       "effect of!"),
        window, "Label2", {8, 40, 409, 33}, true);
    ui.Label3 = MakeLabel(
        QStringLiteral("The use of this editor is at YOUR OWN RISK. You can not hold the author of "
                       "this program resposible for any damage done to your computer and data on "
                       "it as result of using Quorbin."),
        window, "Label3", {8, 72, 417, 41}, true);
    ui.Label6 = MakeLabel(QStringLiteral("If you don't agree with these terms, don't use this "
                                         "program and press Cancel now."),
                          window, "Label6", {8, 112, 417, 17}, true);
    ui.Label4 = MakeLabel(
        QStringLiteral("To help you in case the changes have a negative effect at your system "
                       "Quorbin makes a backup named MS-DOS.BAK in your C:\\ root. To restore it "
                       "turn the attributes Hidden and Read Only of MS-DOS.SYS off using Windows "
                       "Explorer or DOS attrib."),
        window, "Label4", {8, 136, 417, 49}, true);
    ui.Label5 = MakeLabel(QStringLiteral("You'll see some hints at the bottom of the window when "
                                         "you move your move over the checkboxes."),
                          window, "Label5", {8, 184, 417, 33}, true);
    ui.BitBtn1 = Place(new TBitBtn(TBitBtnKind::OK, QStringLiteral("OK"), window), "BitBtn1",
                       {176, 224, 75, 25});

    window->resize(ClientSizeOfSizeable(kOuterSize, false));
    window->move(kScreenPosition);
    return ui;
}

} // namespace quorbin
