/*
 * Maps each hinted control to its text and filters their mouse moves, copying the matching text
 * into the label.
 */
#include "hint_panel.h"

#include <QEvent>
#include <QLabel>
#include <QWidget>

#include <stdexcept>

namespace quorbin {

THintPanel::THintPanel(QWidget* window, std::span<const THintText> hints, QLabel* label)
    : QObject(label), label_(label) {
    for (const THintText& hint : hints) {
        // Looked up by object name, so the controls must exist and be named before this runs; a
        // misspelt row throws here, not on the first hover.
        auto* control = window->findChild<QWidget*>(QString::fromLatin1(hint.Control));
        if (!control)
            throw std::logic_error(std::string("no control for the hint of ") + hint.Control);
        // Moves without a pressed button reach a widget only while it tracks the mouse.
        control->setMouseTracking(true);
        control->installEventFilter(this);
        texts_.insert(control, QString::fromUtf8(hint.Text));
    }
}

bool THintPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseMove) {
        if (auto found = texts_.constFind(watched); found != texts_.cend())
            label_->setText(*found);
    }
    // The move is only observed; the control still receives it.
    return false;
}

} // namespace quorbin
