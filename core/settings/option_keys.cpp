#include "option_keys.h"

#include "ascii_case.h"
#include "boot_options.h"
#include "text_to_integer.h"

#include <algorithm>
#include <limits>

namespace quorbin {

namespace {

// The integer rule reads no magnitude above this, so -2147483648 would read
// back as the key's default.
constexpr std::int32_t kLargest = std::numeric_limits<std::int32_t>::max();

bool IsDecimal(std::string_view text) {
    if (!text.empty() && (text.front() == '+' || text.front() == '-'))
        text.remove_prefix(1);
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

// clang-format off
const std::array<TOtherOptionKey, kOtherOptionKeyCount> kOtherOptionKeyTable{{
    {"AutoScan",     0, 2}, // after an unclean shutdown: 0 no disk check, 1 ask first, 2 check unasked
    {"BootWin",      0, 1}, // 0 starts the former DOS by default
    {"BootFailSafe", 0, 1}, // 1 starts in safe mode
    {"BootSafe",     0, 1}, // 1 starts in safe mode
    {"BootConfig",   1, 9}, // the configuration of a start-up menu to use; such a menu has at most nine
    {"LoadTop",      0, 1}, // 0 keeps COMMAND.COM out of the upper memory block
    {"DisableLog",   0, 1}, // 1 writes no BOOTLOG.TXT
    {"DblSpace",     0, 1}, // 0 loads no DBLSPACE.BIN
    {"DrvSpace",     0, 1}, // 0 loads no DRVSPACE.BIN
}};
// clang-format on

std::optional<TSettableKey> FindSettableKey(std::string_view name) {
    for (const TBootKey& key : kBootKeyTable)
        if (EqualIgnoringCase(key.Name, name))
            return IsFlag(key) ? TSettableKey{key.Name, 0, 1}
                               : TSettableKey{key.Name, -kLargest, kLargest};
    for (const TOtherOptionKey& key : kOtherOptionKeyTable)
        if (EqualIgnoringCase(key.Name, name))
            return TSettableKey{key.Name, key.Lowest, key.Highest};
    return std::nullopt;
}

bool IsBootKeyName(std::string_view name) {
    return std::any_of(kBootKeyTable.begin(), kBootKeyTable.end(),
                       [&](const TBootKey& key) { return EqualIgnoringCase(key.Name, name); });
}

std::optional<std::string> StoredValueText(const TSettableKey& key, std::string_view text) {
    if (!IsDecimal(text))
        return std::nullopt;
    std::optional<std::int32_t> value = TextToInteger(text);
    if (!value || *value < key.Lowest || *value > key.Highest)
        return std::nullopt;
    return std::to_string(*value);
}

} // namespace quorbin
