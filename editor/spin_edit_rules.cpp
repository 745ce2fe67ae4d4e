#include "spin_edit_rules.h"

#include "text_to_integer.h"

#include <algorithm>
#include <limits>

namespace quorbin {

std::int32_t SpinEditValue(std::string_view text) {
    return TextToInteger(text, THexPrefix::Ignored).value_or(0);
}

std::string SpinEditText(std::int32_t value) {
    return std::to_string(value);
}

std::string SteppedSpinEditText(std::string_view text, int steps) {
    // The integer rule reads magnitudes up to 2147483647 in either direction,
    // so a step stops there rather than make a text that reads as 0.
    constexpr std::int64_t kLargest = std::numeric_limits<std::int32_t>::max();
    const std::int64_t next = static_cast<std::int64_t>(SpinEditValue(text)) + steps;
    return SpinEditText(static_cast<std::int32_t>(std::clamp(next, -kLargest, kLargest)));
}

bool IsSpinEditChar(char32_t c, char32_t decimalSeparator) {
    constexpr char32_t kFirstPrintable = 0x20;
    const bool control = c < kFirstPrintable && c != U'\r';
    const bool digit = c >= U'0' && c <= U'9';
    return digit || c == U'+' || c == U'-' || c == decimalSeparator || control;
}

} // namespace quorbin
