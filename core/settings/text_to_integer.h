// The rule by which the value text of a key (or the text of a spin edit)
// becomes a signed 32-bit integer.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quorbin {

enum class THexPrefix {
    Accepted, // "0x" / "0X" at the very start counts as "$" (profile values)
    Ignored,  // spin edits: only "$" marks hexadecimal
};

// Empty when the text is not an integer under the rule.
std::optional<std::int32_t> TextToInteger(std::string_view text,
                                          THexPrefix prefix = THexPrefix::Accepted);

} // namespace quorbin
