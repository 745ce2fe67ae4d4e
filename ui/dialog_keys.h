// Gives a plain window the keys of a dialog. Enter presses its default
// button (its OK button) and Esc its cancel button, whenever the control that
// has the focus leaves the key alone; a focused button answers Enter itself.
// The default frame sits on the focused button, or on the default button
// whenever no other button has the focus. QDialog does this for itself only;
// the windows here are plain widgets, where Qt drops the default flag of a
// button that loses the focus.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QPushButton;
class QWidget;

namespace quorbin {

class TBitBtn;

class TDialogKeys : public QObject {
    Q_OBJECT
public:
    // Watches the window's keys and focus; owned by the window. Its buttons
    // must exist already.
    static void Install(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TDialogKeys(QWidget* window);
    void PutDefaultFrame();

    QWidget* window_;
    // The focus moves while the window's buttons are being destroyed: a
    // button that is gone reads as null, and one half destroyed is no longer
    // a QPushButton to qobject_cast.
    QList<QPointer<QWidget>> buttons_;
    TBitBtn* defaultButton_ = nullptr;
    TBitBtn* cancelButton_ = nullptr;
};

} // namespace quorbin
