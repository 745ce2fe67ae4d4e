// The small controls the windows are made of.

#include "qt_printers.h"
#include "radio_group.h"
#include "spin_edit.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <limits>

namespace quorbin::test {

namespace {

// The edit box inside the spin edit, where the user types.
QLineEdit* Edit(const TSpinEdit& spin) {
    // Text set on this box directly skips the filter that typed keys go through, so a test can put
    // in letters such as those of "$1e".
    return spin.findChild<QLineEdit*>();
}

struct TTextCase {
    const char* Text;
    std::int32_t Value;
};

class SpinEditValueTest : public testing::TestWithParam<TTextCase> {};

TEST_P(SpinEditValueTest, ReadsItsTextAsAnIntegerOrZero) {
    TSpinEdit spin;
    Edit(spin)->setText(GetParam().Text);
    EXPECT_EQ(spin.Value(), GetParam().Value);
}

// Leading spaces and a sign are accepted, but a trailing space makes the text count as 0.
// 2147483647 is the largest 32-bit value; one more neither wraps nor stops at the limit but reads
// as 0.
INSTANTIATE_TEST_SUITE_P(Texts, SpinEditValueTest,
                         testing::Values(TTextCase{"45", 45}, TTextCase{"  -7", -7},
                                         TTextCase{"+15", 15}, TTextCase{"$1e", 30},
                                         TTextCase{"0x1E", 0}, // only "$" marks hexadecimal here
                                         TTextCase{"", 0}, TTextCase{"12 ", 0},
                                         TTextCase{"2147483647", 2147483647},
                                         TTextCase{"2147483648", 0}, TTextCase{"1.5", 0}));

TEST(SpinEditTest, SettingAValueWritesPlainDecimalText) {
    TSpinEdit spin;
    EXPECT_EQ(spin.text(), "0");
    // The smallest 32-bit value is written as a difference because 2147483648 by itself does not
    // fit a 32-bit int.
    spin.SetValue(-2147483647 - 1);
    EXPECT_EQ(spin.text(), "-2147483648");
}

TEST(SpinEditTest, TypingKeepsOnlyDigitsSignsAndTheDecimalSeparator) {
    TSpinEdit spin;
    // A new spin edit already holds "0", which would otherwise mix with the typed characters.
    Edit(spin)->clear();
    QTest::keyClicks(&spin, "-1a2 x+.3");
    // The a, the space and the x are dropped. The place of a sign is not checked, so "+" stays in
    // the middle.
    EXPECT_EQ(spin.text(), "-12+.3");
    QTest::keyClick(&spin, Qt::Key_Backspace); // control characters pass
    EXPECT_EQ(spin.text(), "-12+.");
}

TEST(SpinEditTest, UpAndDownStepByOneWithoutBoundsAndStayWithin32Bits) {
    TSpinEdit spin;
    spin.SetValue(-1);
    QTest::keyClick(&spin, Qt::Key_Up);
    QTest::keyClick(&spin, Qt::Key_Up);
    EXPECT_EQ(spin.Value(), 1);
    QTest::keyClick(&spin, Qt::Key_Down);
    EXPECT_EQ(spin.Value(), 0);
    spin.SetValue(std::numeric_limits<std::int32_t>::max());
    spin.stepBy(1);
    EXPECT_EQ(spin.Value(), std::numeric_limits<std::int32_t>::max());
    Edit(spin)->setText("junk");
    spin.stepBy(1); // from the value the text counts as
    EXPECT_EQ(spin.text(), "1");
}

TEST(RadioGroupTest, SelectsOneEntryOrNone) {
    TRadioGroup group("Choice");
    group.resize(200, 100);
    group.SetItems({"a", "b", "c"});
    EXPECT_EQ(group.ItemIndex(), -1);
    group.SetItemIndex(2);
    EXPECT_EQ(group.ItemIndex(), 2);
    EXPECT_TRUE(group.Button(2)->isChecked());
    group.SetItemIndex(-1);
    EXPECT_EQ(group.ItemIndex(), -1);
    EXPECT_FALSE(group.Button(2)->isChecked());
    group.SetItemIndex(1);
    // New entries clear the choice, although index 1 exists in the new list too.
    group.SetItems({"x", "y"});
    EXPECT_EQ(group.ItemIndex(), -1);
    EXPECT_EQ(group.Items(), QStringList({"x", "y"}));
}

TEST(RadioGroupTest, ShowsItsEntriesOneUnderTheOtherAcrossTheBox) {
    // Qt does not by itself show a child added to a visible parent, so entries set after show()
    // are a case apart from those of a group not yet shown.
    for (const bool shown : {false, true}) {
        TRadioGroup group("Choice");
        group.resize(200, 100);
        if (shown)
            group.show();
        group.SetItems({"a", "a longer entry than the others", "c"});
        int below = 0;
        for (int i = 0; i < 3; ++i) {
            const QRadioButton* entry = group.Button(i);
            // isHidden() can be checked in both passes; isVisible() would be false in the group
            // that is not shown.
            EXPECT_FALSE(entry->isHidden()) << i;
            // As wide as the box allows, whatever the length of its text.
            EXPECT_EQ(entry->width(), group.Button(0)->width()) << i;
            EXPECT_GE(entry->y(), below) << i;
            EXPECT_TRUE(group.rect().contains(entry->geometry())) << i;
            // bottom() is the last row inside the entry, so a 20-pixel entry at y 10 has bottom 29
            // and the next may start at 30.
            below = entry->geometry().bottom() + 1;
        }
    }
}

} // namespace
} // namespace quorbin::test
