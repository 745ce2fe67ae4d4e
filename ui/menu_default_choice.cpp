/*
 * Changes to the menu default go into list_ first and are then copied to the radio group by Show;
 * a click goes the other way, into list_ alone, since the group already shows it.
 */
#include "menu_default_choice.h"

#include "radio_group.h"

namespace quorbin {

TMenuDefaultChoice::TMenuDefaultChoice(TRadioGroup* group) : QObject(group), group_(group) {
    connect(group_, &TRadioGroup::ItemClicked, this, [this](int index) { list_.Select(index); });
}

void TMenuDefaultChoice::RebuildMenuDefaultList(bool network) {
    list_.RebuildMenuDefaultList(network);
    Show();
}

void TMenuDefaultChoice::SelectStoredValue(std::int32_t bootMenuDefault) {
    list_.SelectStoredValue(bootMenuDefault);
    Show();
}

void TMenuDefaultChoice::Show() {
    QStringList entries;
    for (const std::string& entry : list_.Entries())
        entries << QString::fromStdString(entry);
    // SetItems deletes and remakes the buttons, so equal entries are left alone. It also clears
    // the selection, which is why the index is set after it.
    if (entries != group_->Items())
        group_->SetItems(entries);
    group_->SetItemIndex(list_.SelectedIndex());
}

} // namespace quorbin
