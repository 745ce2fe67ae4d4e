#include "note_window.h"

#include "bit_btn.h"
#include "dialog_keys.h"

#include <QLabel>

namespace quorbin {

TForm2::TForm2(QWidget* parent) : QWidget(parent, Qt::Window), ui_(SetupForm2(this)) {
    TDialogKeys::Install(this);
    connect(ui_.BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
}

void TForm2::showEvent(QShowEvent* event) {
    // The one label that sizes itself to its text, as it is first shown:
    // a stand-in face may need more room than the classic one did.
    ui_.Label1->resize(ui_.Label1->sizeHint().expandedTo(ui_.Label1->size()));
    QWidget::showEvent(event);
}

void TForm2::BitBtn1Click() {
    close(); // hides it; the window lives as long as the program
}

} // namespace quorbin
