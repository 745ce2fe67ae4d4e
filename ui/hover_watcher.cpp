/*
 * Filters the mouse moves of a list of controls and reports each through a callback, together with
 * the control's identity and the pointer's screen position.
 */
#include "hover_watcher.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

namespace quorbin {

THoverWatcher::THoverWatcher(QObject* owner, std::span<QWidget* const> controls, TMoved moved)
    : QObject(owner), moved_(std::move(moved)) {
    for (std::size_t row = 0; row < controls.size(); ++row) {
        // Moves without a pressed button reach a widget only while it tracks the mouse.
        controls[row]->setMouseTracking(true);
        controls[row]->installEventFilter(this);
        // The row number becomes the enum value, so the list must be in the enum's order.
        controls_.insert(controls[row], static_cast<TForm1Control>(row));
    }
}

bool THoverWatcher::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseMove) {
        if (auto found = controls_.constFind(watched); found != controls_.cend()) {
            // Screen coordinates stay comparable from one control to the next, unlike positions
            // local to a widget.
            const QPoint where = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            moved_(*found, {where.x(), where.y()});
        }
    }
    return false;
}

} // namespace quorbin
