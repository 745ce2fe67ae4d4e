/*
 * Reads and writes the boot settings through the member pointer in each row of kBootKeyTable, so
 * both sets of defaults are plain loops over the table that treat flags and integers alike.
 */
#include "boot_options.h"

namespace quorbin {

bool IsFlag(const TBootKey& key) {
    return std::holds_alternative<bool TBootOptions::*>(key.Field);
}

std::int32_t GetIntegerValue(const TBootOptions& options, const TBootKey& key) {
    return std::visit([&](auto member) { return static_cast<std::int32_t>(options.*member); },
                      key.Field);
}

void SetFromInteger(TBootOptions& options, const TBootKey& key, std::int32_t value) {
    // A value of 2 turns a flag off, but is stored as it is in an integer field such as BootDelay.
    if (IsFlag(key))
        options.*std::get<bool TBootOptions::*>(key.Field) = (value == 1);
    else
        options.*std::get<std::int32_t TBootOptions::*>(key.Field) = value;
}

std::string ValueText(const TBootOptions& options, const TBootKey& key) {
    return std::to_string(GetIntegerValue(options, key));
}

TBootOptions LoadDefaultBootOptions() {
    TBootOptions options;
    for (const TBootKey& key : kBootKeyTable)
        SetFromInteger(options, key, key.LoadDefault);
    return options;
}

void SetWindowsDefaults(TBootOptions& options) {
    // The test below asks whether a default exists, not what it is, so a default of 0 is still
    // applied.
    for (const TBootKey& key : kBootKeyTable)
        if (key.WindowsDefault)
            SetFromInteger(options, key, *key.WindowsDefault);
}

} // namespace quorbin
