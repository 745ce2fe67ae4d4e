/*
 * Keeps building the error box apart from running it, so that a caller can hold the box without
 * blocking.
 */
#include "error_box.h"

#include <QMessageBox>

namespace quorbin {

std::unique_ptr<QMessageBox> MakeErrorBox(const QString& title, const QString& text,
                                          QWidget* parent) {
    return std::make_unique<QMessageBox>(QMessageBox::Critical, title, text, QMessageBox::Ok,
                                         parent);
}

void ShowErrorBox(const QString& title, const QString& text) {
    // The temporary lives until exec returns, then the box is destroyed.
    MakeErrorBox(title, text)->exec();
}

} // namespace quorbin
