#include "radio_group.h"

#include <QButtonGroup>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QRadioButton>

namespace quorbin {

namespace {
// Room for the caption above the first entry and the frame below the last.
constexpr int kTopMargin = 14;
constexpr int kBottomMargin = 4;
constexpr int kSideMargin = 8;
} // namespace

TRadioGroup::TRadioGroup(const QString& caption, QWidget* parent)
    : QGroupBox(caption, parent), buttons_(new QButtonGroup(this)) {
    // The box itself takes the focus that Tab brings, so that the window can
    // give it its place in the order before it has any entries; it passes
    // that focus on at once.
    setFocusPolicy(Qt::TabFocus);
    connect(buttons_, &QButtonGroup::idClicked, this, &TRadioGroup::ItemClicked);
    connect(buttons_, &QButtonGroup::idToggled, this, [this] { UpdateTabStop(); });
}

void TRadioGroup::SetItems(const QStringList& items) {
    for (QAbstractButton* button : buttons_->buttons()) {
        buttons_->removeButton(button);
        delete button;
    }
    // New widgets join the end of the window's focus chain; the entries
    // belong right after the box.
    QWidget* previous = this;
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], this);
        buttons_->addButton(button, i);
        button->installEventFilter(this);
        QWidget::setTabOrder(previous, button);
        previous = button;
    }
    // Placed before they are shown, so that Qt does not first size each
    // entry to its text.
    ArrangeButtons();
    for (QAbstractButton* button : buttons_->buttons())
        button->show();
    UpdateTabStop();
}

QStringList TRadioGroup::Items() const {
    QStringList items;
    for (QAbstractButton* button : buttons_->buttons())
        items << button->text();
    return items;
}

int TRadioGroup::ItemIndex() const {
    return buttons_->checkedId();
}

void TRadioGroup::SetItemIndex(int index) {
    if (QAbstractButton* button = buttons_->button(index)) {
        button->setChecked(true);
        return;
    }
    // An exclusive group refuses to uncheck its checked button.
    buttons_->setExclusive(false);
    for (QAbstractButton* b : buttons_->buttons())
        b->setChecked(false);
    buttons_->setExclusive(true);
}

QRadioButton* TRadioGroup::Button(int index) const {
    return qobject_cast<QRadioButton*>(buttons_->button(index));
}

void TRadioGroup::resizeEvent(QResizeEvent* event) {
    QGroupBox::resizeEvent(event);
    ArrangeButtons();
}

void TRadioGroup::ArrangeButtons() {
    // The entries share the height of the box evenly, one under the other.
    const QList<QAbstractButton*> all = buttons_->buttons();
    if (all.isEmpty())
        return;
    const int rowHeight = (height() - kTopMargin - kBottomMargin) / static_cast<int>(all.size());
    for (int i = 0; i < all.size(); ++i)
        all[i]->setGeometry(kSideMargin, kTopMargin + i * rowHeight, width() - 2 * kSideMargin,
                            rowHeight);
}

QRadioButton* TRadioGroup::TabStop() const {
    if (auto* checked = qobject_cast<QRadioButton*>(buttons_->checkedButton()))
        return checked;
    return Button(0);
}

void TRadioGroup::UpdateTabStop() {
    // Only the stop takes the focus by Tab; the other entries take it by a
    // click or the arrow keys, so that Tab leaves the box from any of them.
    QRadioButton* stop = TabStop();
    bool focusInside = false;
    for (QAbstractButton* button : buttons_->buttons()) {
        button->setFocusPolicy(button == stop ? Qt::StrongFocus : Qt::ClickFocus);
        focusInside = focusInside || button->hasFocus();
    }
    if (focusInside && !stop->hasFocus())
        stop->setFocus(Qt::OtherFocusReason);
}

void TRadioGroup::focusInEvent(QFocusEvent* event) {
    QRadioButton* stop = TabStop();
    // The entries follow the box in the focus chain, so Shift+Tab reaches the
    // box only on its way out of them (or past a box without entries).
    if (event->reason() == Qt::BacktabFocusReason || !stop)
        focusNextPrevChild(event->reason() != Qt::BacktabFocusReason);
    else
        stop->setFocus(event->reason());
}

bool TRadioGroup::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* keyPress = static_cast<QKeyEvent*>(event);
    if (keyPress->modifiers() & ~Qt::KeypadModifier)
        return false;
    switch (keyPress->key()) {
    case Qt::Key_Up:
    case Qt::Key_Left:
        MoveChoice(watched, -1);
        return true;
    case Qt::Key_Down:
    case Qt::Key_Right:
        MoveChoice(watched, 1);
        return true;
    default:
        return false;
    }
}

void TRadioGroup::MoveChoice(QObject* from, int step) {
    // As in a Windows dialog, the choice goes round from the last entry to
    // the first and back.
    const QList<QAbstractButton*> all = buttons_->buttons();
    const auto count = static_cast<int>(all.size());
    const auto index = static_cast<int>(all.indexOf(qobject_cast<QAbstractButton*>(from)));
    QAbstractButton* next = all[(index + step + count) % count];
    next->setFocus(Qt::OtherFocusReason);
    next->click(); // a choice of the user's, like a click
}

} // namespace quorbin
