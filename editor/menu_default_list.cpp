/*
 * Holds a list of boot menu entries together with a selection that fits it. RebuildMenuDefaultList
 * picks one of two fixed lists, shifts the selection by one where the lists differ, and hands it
 * to Select, which clamps it to the list now in use. The object owns no entries, only a pointer to
 * a static list, and compares that address to tell a switch from a repeated call.
 */
#include "menu_default_list.h"

namespace quorbin {

namespace {
// The entry that only the list with network has, and every later one moves by it.
constexpr int kNetworkEntryIndex = 3;
} // namespace

const std::vector<std::string> TMenuDefaultList::kNoEntries;

const std::vector<std::string>& TMenuDefaultList::MenuDefaultEntries(bool network) {
    static const std::vector<std::string> withoutNetwork{
        "Normal",        "Stored in Logfile (\\BOOTLOG.TXT)", "Save Mode", "Confirming every step",
        "MS-DOS prompt", "MS-DOS prompt in Save Mode"};
    static const std::vector<std::string> withNetwork{"Normal",
                                                      "Stored in Logfile (\\BOOTLOG.TXT)",
                                                      "Save Mode",
                                                      "Save Mode with Network support",
                                                      "Confirming every step",
                                                      "MS-DOS prompt",
                                                      "MS-DOS prompt in Save Mode"};
    return network ? withNetwork : withoutNetwork;
}

void TMenuDefaultList::RebuildMenuDefaultList(bool network) {
    const std::vector<std::string>& entries = MenuDefaultEntries(network);
    int index = selected_;
    // Only a real switch between the two lists moves the selection.
    if (entries_ != &entries && index >= kNetworkEntryIndex)
        index += network ? 1 : -1;
    // Select clamps against entries_, so the new list goes in first. With network turned off,
    // index 3 becomes 2, the plain Save Mode, and 5 becomes 4.
    entries_ = &entries;
    Select(index);
}

void TMenuDefaultList::Select(std::int64_t index) {
    const auto count = static_cast<std::int64_t>(entries_->size());
    if (index < -1)
        index = -1;
    // An empty list has a count of 0, so index 0 ends as -1, nothing selected.
    if (index >= count)
        index = count - 1;
    selected_ = static_cast<int>(index);
}

} // namespace quorbin
