// What a spin edit's text is worth, what its buttons make of it, and what
// may be typed into it.

#include "spin_edit_rules.h"

#include <gtest/gtest.h>

#include <limits>

namespace quorbin::test {

namespace {

struct TTextCase {
    const char* Text;
    std::int32_t Value;
};

class SpinEditValueTest : public testing::TestWithParam<TTextCase> {};

TEST_P(SpinEditValueTest, ReadsItsTextAsAnIntegerOrZero) {
    EXPECT_EQ(SpinEditValue(GetParam().Text), GetParam().Value);
}

// Blanks are accepted in front of the number but not behind it. A number one past the 32-bit
// maximum counts as unreadable and gives 0; it is not clamped to the maximum.
INSTANTIATE_TEST_SUITE_P(Texts, SpinEditValueTest,
                         testing::Values(TTextCase{"45", 45}, TTextCase{"  -7", -7},
                                         TTextCase{"+15", 15}, TTextCase{"$1e", 30},
                                         TTextCase{"0x1E", 0}, // only "$" marks hexadecimal here
                                         TTextCase{"", 0}, TTextCase{"12 ", 0},
                                         TTextCase{"2147483647", 2147483647},
                                         TTextCase{"2147483648", 0}, TTextCase{"1.5", 0}));

TEST(SpinEditRulesTest, StepsCountFromTheValueAndStayReadable) {
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    // The step is added to the value of the text, and the result is written in decimal: "$10" is
    // 16, so one step down gives "15". Unreadable text counts as 0, hence "junk" plus 1 is "1".
    EXPECT_EQ(SteppedSpinEditText("-1", 2), "1");
    EXPECT_EQ(SteppedSpinEditText("$10", -1), "15");
    EXPECT_EQ(SteppedSpinEditText("junk", 1), "1");
    // At the maximum a step up leaves the text as it is, without wrapping round.
    EXPECT_EQ(SteppedSpinEditText(SpinEditText(kMax), 1), SpinEditText(kMax));
    // -2147483648 would read as 0 by the integer rule.
    EXPECT_EQ(SteppedSpinEditText(SpinEditText(-kMax), -1), "-2147483647");
}

TEST(SpinEditRulesTest, TakesDigitsSignsTheSeparatorAndControlCharactersButNotEnter) {
    // The comma passes because it is the separator handed in, and the full stop fails below for
    // the same reason. "$" is refused as a typed character although SpinEditValue reads it in a
    // text.
    for (char32_t c : {U'0', U'9', U'+', U'-', U',', U'\b', U'\t', U'\x1b'})
        EXPECT_TRUE(IsSpinEditChar(c, U',')) << static_cast<int>(c);
    for (char32_t c : {U'a', U' ', U'.', U'x', U'$', U'\r', U'\u00e9'})
        EXPECT_FALSE(IsSpinEditChar(c, U',')) << static_cast<int>(c);
}

} // namespace
} // namespace quorbin::test
