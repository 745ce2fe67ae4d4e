// What a spin edit accepts and what its text is worth: no bounds, any text
// the user leaves in it, read as an integer or 0.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorbin {

// The text read by the integer rule without the "0x" prefix; 0 when it does
// not read as an integer.
std::int32_t SpinEditValue(std::string_view text);

// Plain decimal text.
std::string SpinEditText(std::int32_t value);

// The text after `steps` presses of the up (positive) or down button,
// counted from the value the text is worth; never to a text the integer
// rule would not read.
std::string SteppedSpinEditText(std::string_view text, int steps);

// Typed characters it takes: digits, signs, the decimal separator and
// control characters except Enter (which belongs to the default button).
bool IsSpinEditChar(char32_t c, char32_t decimalSeparator);

} // namespace quorbin
