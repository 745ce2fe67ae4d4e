#include "text_to_integer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quorbin {
namespace {

struct TCase {
    std::string Text;
    std::optional<std::int32_t> Expected;
};

void PrintTo(const TCase& c, std::ostream* out) {
    *out << '"' << c.Text << '"';
}

class ProfileValueRule : public ::testing::TestWithParam<TCase> {};

TEST_P(ProfileValueRule, ConvertsAsTheRuleSays) {
    EXPECT_EQ(TextToInteger(GetParam().Text, THexPrefix::Accepted), GetParam().Expected);
}

constexpr auto kInvalid = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    Table, ProfileValueRule,
    ::testing::Values(
        // Decimal, with and without a sign.
        TCase{"0", 0}, TCase{"30", 30}, TCase{"+15", 15}, TCase{"-5", -5}, TCase{"01", 1},
        TCase{"2147483647", 2147483647}, TCase{"-2147483647", -2147483647},
        TCase{"0000000000002147483647", 2147483647},
        // The magnitude limit: -2147483648 is refused like 2147483648.
        TCase{"2147483648", kInvalid}, TCase{"-2147483648", kInvalid},
        TCase{"99999999999999999999", kInvalid}, TCase{"4294967296", kInvalid},
        TCase{"4294967297", kInvalid}, TCase{"-4294967295", kInvalid},
        // Leading spaces are skipped, tabs and trailing blanks are not.
        TCase{"   7", 7}, TCase{"\t7", kInvalid}, TCase{"7 ", kInvalid},
        TCase{"30 seconds", kInvalid},
        // Signs and digits that do not make a number.
        TCase{"", kInvalid}, TCase{" ", kInvalid}, TCase{"+", kInvalid}, TCase{"-", kInvalid},
        TCase{"+-1", kInvalid}, TCase{"1.0", kInvalid}, TCase{"1E", kInvalid},
        TCase{"- 1", kInvalid},
        // Hexadecimal after "$", any case, 32 bits read as signed.
        TCase{"$1e", 30}, TCase{"$1E", 30}, TCase{"$01", 1}, TCase{"  $10", 16},
        TCase{"$FFFFFFFF", -1}, TCase{"$80000000", -2147483647 - 1},
        TCase{"$000000000000FFFFFFFF", -1}, TCase{"$100000000", kInvalid}, TCase{"$", kInvalid},
        TCase{"$G", kInvalid}, TCase{"$1 ", kInvalid}, TCase{"-$1", kInvalid},
        TCase{"+$1", kInvalid}, TCase{"$-1", kInvalid},
        // "0x" or "0X" at the very start stands for "$", but only with digits after it.
        TCase{"0x1E", 30}, TCase{"0X1e", 30}, TCase{"0x1", 1}, TCase{"0xFFFFFFFF", -1},
        TCase{"0x", kInvalid}, TCase{"0X", kInvalid}, TCase{"0", 0}, TCase{"0x 1", kInvalid},
        TCase{"0x$1", kInvalid}, TCase{" 0x1E", kInvalid}, TCase{"-0x1", kInvalid},
        TCase{"0x1G", kInvalid}, TCase{"00x1", kInvalid}));

TEST(SpinEditRule, TreatsZeroXAsDigitsThatDoNotConvert) {
    EXPECT_EQ(TextToInteger("0x1E", THexPrefix::Ignored), std::nullopt);
    EXPECT_EQ(TextToInteger("$1E", THexPrefix::Ignored), 30);
    EXPECT_EQ(TextToInteger(" -12", THexPrefix::Ignored), -12);
    EXPECT_EQ(TextToInteger("", THexPrefix::Ignored), std::nullopt);
}

} // namespace
} // namespace quorbin
