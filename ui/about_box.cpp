/*
 * Wires the About window, whose controls are built in the initialiser list because the key filter
 * collects the buttons at the moment it is installed.
 */
#include "about_box.h"

#include "bit_btn.h"
#include "centring.h"
#include "dialog_keys.h"

namespace quorbin {

TAboutBox::TAboutBox(QWidget* parent) : QWidget(parent, Qt::Dialog), ui_(SetupAboutBox(this)) {
    TDialogKeys::Install(this);
    connect(ui_.OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
}

void TAboutBox::ShowCentred() {
    // A window already on screen keeps the place the user moved it to.
    if (!isVisible())
        quorbin::ShowCentred(this);
    raise();
    activateWindow();
}

void TAboutBox::OKButtonClick() {
    close(); // hides it; the window lives as long as the program
}

void TAboutBox::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    ui_.OKButton->setFocus();
}

} // namespace quorbin
