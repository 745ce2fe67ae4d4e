/*
 * Checks the list of boot menu defaults: its entries with and without network support, and what
 * becomes of the selection when that setting changes. A new list is empty, so the tests that
 * select something call RebuildMenuDefaultList first and then choose by index or by stored value.
 * The stored value is the index plus one, with 0 for no selection. Two parameterised tests run
 * over tables, one for switching the network setting and one for stored values outside the list.
 */
#include "menu_default_list.h"

#include <gtest/gtest.h>

namespace quorbin {
namespace {

TEST(MenuDefaultList, StartsEmptyWithNothingSelected) {
    TMenuDefaultList list;
    EXPECT_TRUE(list.Entries().empty());
    EXPECT_EQ(list.SelectedIndex(), -1);
    EXPECT_EQ(list.StoredValue(), 0);
}

TEST(MenuDefaultList, HasSixOrSevenEntries) {
    TMenuDefaultList list;
    list.RebuildMenuDefaultList(false);
    ASSERT_EQ(list.Entries().size(), 6u);
    EXPECT_EQ(list.Entries()[3], "Confirming every step");
    list.RebuildMenuDefaultList(true);
    ASSERT_EQ(list.Entries().size(), 7u);
    EXPECT_EQ(list.Entries()[1], "Stored in Logfile (\\BOOTLOG.TXT)");
    EXPECT_EQ(list.Entries()[3], "Save Mode with Network support");
    EXPECT_EQ(list.Entries()[6], "MS-DOS prompt in Save Mode");
}

struct TSwitchCase {
    bool NetworkBefore;
    int IndexBefore;
    int IndexAfter; // after switching the network setting over
};

// GoogleTest finds PrintTo through the namespace of its argument, so it has to stay beside
// TSwitchCase. Its text names the failing row of the table.
void PrintTo(const TSwitchCase& c, std::ostream* out) {
    *out << (c.NetworkBefore ? "network" : "no network") << ", index " << c.IndexBefore;
}

class MenuDefaultSwitch : public ::testing::TestWithParam<TSwitchCase> {};

TEST_P(MenuDefaultSwitch, KeepsTheSameKindOfEntrySelected) {
    const TSwitchCase& c = GetParam();
    TMenuDefaultList list;
    list.RebuildMenuDefaultList(c.NetworkBefore);
    list.Select(c.IndexBefore);
    // The text is copied before the rebuild replaces the entries. Index -1 means no selection and
    // must not be used as a subscript.
    const std::string before = c.IndexBefore >= 0 ? list.Entries()[c.IndexBefore] : "";
    list.RebuildMenuDefaultList(!c.NetworkBefore);
    EXPECT_EQ(list.SelectedIndex(), c.IndexAfter);
    // Network's own entry has no counterpart without network: it falls back to "Save Mode".
    if (c.IndexAfter >= 0 && before != "Save Mode with Network support") {
        EXPECT_EQ(list.Entries()[c.IndexAfter], before);
    }
}

// The network entry stands at index 3, so the entries from there on move by one: 3 becomes 4 and 5
// becomes 6 when it appears, 4 becomes 3 and 6 becomes 5 when it goes. Indexes 0 to 2 and -1 stay.
INSTANTIATE_TEST_SUITE_P(Table, MenuDefaultSwitch,
                         ::testing::Values(TSwitchCase{true, 3, 2}, TSwitchCase{false, 3, 4},
                                           TSwitchCase{true, 4, 3}, TSwitchCase{false, 5, 6},
                                           TSwitchCase{true, 6, 5}, TSwitchCase{false, 0, 0},
                                           TSwitchCase{true, 1, 1}, TSwitchCase{false, 2, 2},
                                           TSwitchCase{true, 2, 2}, TSwitchCase{false, -1, -1},
                                           TSwitchCase{true, -1, -1}));

// The index goes from 3 to 4 and back to 3. The trip is without loss only from this side: starting
// with network at 3, the table above gives 2, and 2 stays 2 on the way back.
TEST(MenuDefaultList, SwitchingThereAndBackReturnsToTheSameIndex) {
    TMenuDefaultList list;
    list.RebuildMenuDefaultList(false);
    list.Select(3);
    list.RebuildMenuDefaultList(true);
    list.RebuildMenuDefaultList(false);
    EXPECT_EQ(list.SelectedIndex(), 3);
}

// The shift belongs to a change of the network state, not to each call. Were it applied again
// here, index 4 would move.
TEST(MenuDefaultList, RebuildingForTheSameStateMovesNothing) {
    TMenuDefaultList list;
    list.RebuildMenuDefaultList(true);
    list.Select(4);
    list.RebuildMenuDefaultList(true);
    EXPECT_EQ(list.SelectedIndex(), 4);
}

struct TStoredCase {
    bool Network;
    std::int32_t Stored;
    int Selected;
    // What StoredValue returns after the selection was clamped; it differs from Stored when that
    // lay outside the list.
    std::int32_t StoredAgain;
};

void PrintTo(const TStoredCase& c, std::ostream* out) {
    *out << (c.Network ? "network" : "no network") << ", stored " << c.Stored;
}

class MenuDefaultStored : public ::testing::TestWithParam<TStoredCase> {};

TEST_P(MenuDefaultStored, ClampsOntoTheList) {
    const TStoredCase& c = GetParam();
    TMenuDefaultList list;
    list.RebuildMenuDefaultList(c.Network);
    list.SelectStoredValue(c.Stored);
    EXPECT_EQ(list.SelectedIndex(), c.Selected);
    EXPECT_EQ(list.StoredValue(), c.StoredAgain);
}

// A value past the end selects the last entry: 8 with six entries gives index 5 and is stored
// again as 6. Zero and negative values select nothing and come back as 0. The two ends of the
// 32-bit range are included because an index computed as value minus one would overflow at the
// lowest.
INSTANTIATE_TEST_SUITE_P(
    Table, MenuDefaultStored,
    ::testing::Values(TStoredCase{false, 1, 0, 1}, TStoredCase{true, 4, 3, 4},
                      TStoredCase{false, 8, 5, 6}, TStoredCase{true, 8, 6, 7},
                      TStoredCase{false, 2147483647, 5, 6}, TStoredCase{false, 0, -1, 0},
                      TStoredCase{false, -1, -1, 0}, TStoredCase{true, -1, -1, 0},
                      TStoredCase{true, -3, -1, 0}, TStoredCase{false, -2147483647 - 1, -1, 0}));

} // namespace
} // namespace quorbin
