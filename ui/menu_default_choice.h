// Keeps the radio group of the main window a mirror of the menu default
// list: the list decides the entries and the selection, the radio group
// shows them and passes the user's choice back.
#pragma once

#include "menu_default_list.h"

#include <QObject>

#include <cstdint>

namespace quorbin {

class TRadioGroup;

class TMenuDefaultChoice : public QObject {
    Q_OBJECT
public:
    explicit TMenuDefaultChoice(TRadioGroup* group); // owned by the group

    void RebuildMenuDefaultList(bool network);
    void SelectStoredValue(std::int32_t bootMenuDefault);
    std::int32_t StoredValue() const { return list_.StoredValue(); }

private:
    void Show();

    TRadioGroup* group_;
    TMenuDefaultList list_;
};

} // namespace quorbin
