#include "note_window.h"

#include "bit_btn.h"
#include "dialog_keys.h"

namespace quorbin {

TForm2::TForm2(QWidget* parent) : QWidget(parent, Qt::Window), ui_(SetupForm2(this)) {
    TDialogKeys::Install(this);
    connect(ui_.BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
}

void TForm2::BitBtn1Click() {
    close(); // hides it; the window lives as long as the program
}

} // namespace quorbin
