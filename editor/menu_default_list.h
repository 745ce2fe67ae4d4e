// The entries of the boot menu's default choice and the selection among them.
// The main window's radio group only mirrors this model.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorbin {

class TMenuDefaultList {
public:
    static const std::vector<std::string>& MenuDefaultEntries(bool network);

    const std::vector<std::string>& Entries() const { return *entries_; }
    int SelectedIndex() const { return selected_; } // -1: none

    // Shows the entries for the network state and keeps the selection on
    // the same kind of entry: with network, a safe-mode entry comes in at
    // index 3 and every entry after it moves down by one.
    void RebuildMenuDefaultList(bool network);

    // Below -1 becomes -1 (nothing selected); past the end, the last entry.
    void Select(std::int64_t index);

    // Selects the entry that a stored BootMenuDefault names.
    void SelectStoredValue(std::int32_t bootMenuDefault) {
        Select(static_cast<std::int64_t>(bootMenuDefault) - 1);
    }

    // BootMenuDefault to store: the 1-based position, 0 when nothing is selected.
    std::int32_t StoredValue() const { return selected_ + 1; }

private:
    const std::vector<std::string>* entries_ = &kNoEntries;
    int selected_ = -1;
    static const std::vector<std::string> kNoEntries;
};

} // namespace quorbin
