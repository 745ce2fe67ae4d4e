#include "dialog_keys.h"

#include "bit_btn.h"

#include <QKeyEvent>
#include <QWidget>

namespace quorbin {

void TDialogKeys::Install(QWidget* window) {
    window->installEventFilter(new TDialogKeys(window));
}

TDialogKeys::TDialogKeys(QWidget* window) : QObject(window), window_(window) {}

bool TDialogKeys::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_ || event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (!enter && key != Qt::Key_Escape)
        return false;
    for (TBitBtn* button : window_->findChildren<TBitBtn*>()) {
        const bool wanted = enter ? button->isDefault() : button->IsCancel();
        if (wanted && button->isVisible() && button->isEnabled()) {
            button->click();
            return true;
        }
    }
    return false;
}

} // namespace quorbin
