/*
 * Collects a window's buttons once, then keeps the default frame in step with the focus and turns
 * unhandled Enter and Esc presses into clicks. Buttons added after installation are not seen.
 */
#include "dialog_keys.h"

#include "bit_btn.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace quorbin {

void TDialogKeys::Install(QWidget* window) {
    window->installEventFilter(new TDialogKeys(window));
}

TDialogKeys::TDialogKeys(QWidget* window) : QObject(window), window_(window) {
    for (QPushButton* button : window->findChildren<QPushButton*>())
        buttons_.append(button);
    // With several buttons of one kind, the last one found wins.
    for (TBitBtn* button : window->findChildren<TBitBtn*>()) {
        if (button->Kind() == TBitBtnKind::OK)
            defaultButton_ = button;
        else if (button->Kind() == TBitBtnKind::Cancel)
            cancelButton_ = button;
    }
    connect(qApp, &QApplication::focusChanged, this, [this] { PutDefaultFrame(); });
    PutDefaultFrame();
}

void TDialogKeys::PutDefaultFrame() {
    // The window's focus widget outlives its activation, so the frame stays
    // where it was while another window is in front.
    auto* focused = qobject_cast<QPushButton*>(window_->focusWidget());
    // Focus on anything but a push button gives null here, and the frame returns to the OK button;
    // without an OK button no button is framed.
    QPushButton* framed = focused ? focused : defaultButton_;
    for (QWidget* widget : buttons_)
        if (auto* button = qobject_cast<QPushButton*>(widget))
            button->setDefault(button == framed);
}

bool TDialogKeys::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_ || event->type() != QEvent::KeyPress)
        return false;
    const auto* keyPress = static_cast<QKeyEvent*>(event);
    // Keypad Enter carries KeypadModifier and must pass; Shift+Enter is left alone.
    if (keyPress->modifiers() & ~Qt::KeypadModifier)
        return false;
    const int key = keyPress->key();
    TBitBtn* button = nullptr;
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        button = defaultButton_;
    else if (key == Qt::Key_Escape)
        button = cancelButton_;
    // A hidden or disabled button must not swallow the key, so the event travels on.
    if (!button || !button->isVisible() || !button->isEnabled())
        return false;
    button->click();
    return true;
}

} // namespace quorbin
