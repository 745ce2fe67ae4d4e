// Every key of [Options] whose value may be set without the window: the
// eleven of the window's key table, and the other settings that Windows 9x
// reads at start-up, each with the values it allows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorbin {

struct TOtherOptionKey {
    const char* Name; // spelled as Windows writes it
    std::int32_t Lowest;
    std::int32_t Highest;
};

inline constexpr std::size_t kOtherOptionKeyCount = 9;

extern const std::array<TOtherOptionKey, kOtherOptionKeyCount> kOtherOptionKeyTable;

// A key that may be set and the range of its values.
struct TSettableKey {
    std::string_view Name; // the table's spelling, whatever spelling found it
    std::int32_t Lowest;
    std::int32_t Highest;
};

// The key of either table, matched in any letter case as Windows matches it.
std::optional<TSettableKey> FindSettableKey(std::string_view name);

// Whether the name is a key of the window's table, in any letter case.
bool IsBootKeyName(std::string_view name);

// The text to store for a value given as decimal digits with an optional
// sign: the plain decimal of a number within the key's range that the
// integer rule reads back unchanged. Empty for anything else.
std::optional<std::string> StoredValueText(const TSettableKey& key, std::string_view text);

} // namespace quorbin
