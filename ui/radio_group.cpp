#include "radio_group.h"

#include <QButtonGroup>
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
    connect(buttons_, &QButtonGroup::idClicked, this, &TRadioGroup::ItemClicked);
}

void TRadioGroup::SetItems(const QStringList& items) {
    for (QAbstractButton* button : buttons_->buttons()) {
        buttons_->removeButton(button);
        delete button;
    }
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], this);
        buttons_->addButton(button, i);
        button->show();
    }
    ArrangeButtons();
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

} // namespace quorbin
