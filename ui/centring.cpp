#include "centring.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace quorbin {

namespace {

void Centre(QWidget* window) {
    QRect frame = window->frameGeometry();
    frame.moveCenter(window->screen()->availableGeometry().center());
    window->move(frame.topLeft());
}

// Centres the window again the first time it is on the screen with its frame
// known, then goes.
class TFrameWatch : public QObject {
public:
    explicit TFrameWatch(QWidget* window) : QObject(window), window_(window) {
        window->windowHandle()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Expose && window_->frameGeometry() != window_->geometry()) {
            Centre(window_);
            deleteLater();
        }
        return false;
    }

private:
    QWidget* window_;
};

} // namespace

void ShowCentred(QWidget* window) {
    Centre(window);
    window->show();
    if (window->frameGeometry() == window->geometry())
        new TFrameWatch(window);
}

} // namespace quorbin
