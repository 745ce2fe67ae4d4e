// The window tables: the order the Tab key visits the controls, places
// within the window, and the entries of a radio group.

#include "form1_layout.h"
#include "note_about_layout.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace quorbin::test {

namespace {

// CreationOrder yields row numbers of the table, and each is turned into the name on that row. A
// row left out or visited twice therefore shows up as a missing or repeated name.
std::vector<std::string> NamesInOrder(const TWindowLayout& window) {
    std::vector<std::string> names;
    for (int row : CreationOrder(window.Controls))
        names.push_back(window.Controls[row].Name);
    return names;
}

TEST(LayoutTest, MainWindowOrderFollowsTheTabOrderOfEachContainer) {
    // The radio group is the window's third stop: after the boot menu box
    // and before the save mode box, whatever the table order.
    const std::vector<std::string> expected{
        "GroupBox1", "CheckBox2", "CheckBox1", "SpinEdit1", "CheckBox4", "CheckBox5",   "CheckBox8",
        "Label1",    "GroupBox2", "CheckBox3", "SpinEdit2", "Label2",    "RadioGroup1", "GroupBox3",
        "CheckBox6", "CheckBox7", "Panel1",    "Label3",    "BitBtn1",   "BitBtn2",     "BitBtn3"};
    EXPECT_EQ(NamesInOrder(Form1Layout()), expected);
}

TEST(LayoutTest, ControlsWithoutATabStopComeBeforeTheNextStopOfTheirContainer) {
    // The table order is deliberately not the tab order: Late has stop 1 and stands first, Early
    // has stop 0 and stands third. Caption has no stop and goes with Early, the next stop after it
    // in the table. Trailing has no stop below it, so it ends the list.
    const TControlLayout controls[] = {
        {kInWindow, "Late", TControlKind::BitBtn, {0, 0, 1, 1}, "", 1},
        {kInWindow, "Caption", TControlKind::Label, {0, 0, 1, 1}, ""},
        {kInWindow, "Early", TControlKind::BitBtn, {0, 0, 1, 1}, "", 0},
        {kInWindow, "Trailing", TControlKind::Label, {0, 0, 1, 1}, ""},
    };
    std::vector<std::string> names;
    for (int row : CreationOrder(controls))
        names.push_back(controls[row].Name);
    EXPECT_EQ(names, (std::vector<std::string>{"Caption", "Early", "Late", "Trailing"}));
}

TEST(LayoutTest, EveryTableListsEachControlOnceWithItsName) {
    for (const TWindowLayout* window : {&Form1Layout(), &Form2Layout(), &AboutBoxLayout()}) {
        std::vector<std::string> names = NamesInOrder(*window);
        EXPECT_EQ(names.size(), window->Controls.size()) << window->Name;
        // adjacent_find compares neighbours only, so the names must be sorted first for duplicates
        // to meet. With the size check above, this shows that no row is lost or doubled.
        std::ranges::sort(names);
        EXPECT_EQ(std::ranges::adjacent_find(names), names.end()) << window->Name;
    }
    // Row turns an enumerator into an index, so the enumerators must stay in step with the table
    // rows. Moving a row without its enumerator makes these names differ.
    EXPECT_STREQ(Form1Layout().Controls[Row(TForm1Control::CheckBox6)].Name, "CheckBox6");
    EXPECT_STREQ(Form2Layout().Controls[Row(TForm2Control::BitBtn1)].Name, "BitBtn1");
    EXPECT_STREQ(AboutBoxLayout().Controls[Row(TAboutBoxControl::OKButton)].Name, "OKButton");
}

TEST(LayoutTest, PlacesInTheWindowAddThePlacesOfTheParents) {
    const auto& controls = Form1Layout().Controls;
    // Only the left and top values add up along the chain of parents. Width and height stay the
    // control's own.
    EXPECT_EQ(PlaceInWindow(controls, Row(TForm1Control::SpinEdit2)), (TRect{480, 44, 49, 22}));
    EXPECT_EQ(PlaceInWindow(controls, Row(TForm1Control::Label3)), (TRect{16, 240, 329, 49}));
    EXPECT_EQ(PlaceInWindow(controls, Row(TForm1Control::BitBtn3)), (TRect{368, 272, 75, 25}));
    const auto& about = AboutBoxLayout().Controls;
    EXPECT_EQ(PlaceInWindow(about, Row(TAboutBoxControl::Image1)), (TRect{88, 104, 124, 86}));
}

TEST(LayoutTest, RadioEntriesShareTheHeightUnderTheCaption) {
    // Each entry is 225 wide, which leaves 8 on both sides of 241. Heights are whole pixels: six
    // entries of 19 end at 14 + 114 = 128, seven of 17 at 14 + 119 = 133, both inside the 137 of
    // the group.
    const std::vector<TRect> six = RadioEntryPlaces({241, 137}, 6);
    ASSERT_EQ(six.size(), 6u);
    EXPECT_EQ(six.front(), (TRect{8, 14, 225, 19}));
    EXPECT_EQ(six.back(), (TRect{8, 14 + 5 * 19, 225, 19}));
    const std::vector<TRect> seven = RadioEntryPlaces({241, 137}, 7);
    EXPECT_EQ(seven.back().Top + seven.back().Height, 14 + 7 * 17);
    // With no entries there is no count to share the height by, and the result is an empty list.
    EXPECT_TRUE(RadioEntryPlaces({241, 137}, 0).empty());
}

} // namespace
} // namespace quorbin::test
