// Enter presses a window's default button and Esc its cancel button, when
// the control that has the focus leaves the key alone. QDialog does this for
// itself only; the windows here are plain widgets.
#pragma once

#include <QObject>

class QWidget;

namespace quorbin {

class TDialogKeys : public QObject {
    Q_OBJECT
public:
    // Watches the window's keys; owned by the window.
    static void Install(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TDialogKeys(QWidget* window);
    QWidget* window_;
};

} // namespace quorbin
