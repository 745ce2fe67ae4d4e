#include "boot_options.h"

namespace quorbin {

namespace {
constexpr std::optional<std::int32_t> kUnchanged = std::nullopt;
}

// clang-format off
const std::array<TBootKey, kBootKeyCount> kBootKeyTable{{
    {"BootMulti",       &TBootOptions::BootMulti,       0,  0},
    {"BootKeys",        &TBootOptions::BootKeys,        1,  1},
    {"BootGUI",         &TBootOptions::BootGUI,         1,  1},
    {"Logo",            &TBootOptions::Logo,            1,  1},
    {"DoubleBuffer",    &TBootOptions::DoubleBuffer,    0,  0},
    {"BootDelay",       &TBootOptions::BootDelay,       2,  2},
    {"BootMenu",        &TBootOptions::BootMenu,        0,  0},
    {"BootMenuDelay",   &TBootOptions::BootMenuDelay,   30, 30},
    {"BootWarn",        &TBootOptions::BootWarn,        1,  1},
    {"Network",         &TBootOptions::Network,         0,  kUnchanged},
    {"BootMenuDefault", &TBootOptions::BootMenuDefault, 1,  kUnchanged},
}};
// clang-format on

bool IsFlag(const TBootKey& key) {
    return std::holds_alternative<bool TBootOptions::*>(key.Field);
}

std::int32_t GetIntegerValue(const TBootOptions& options, const TBootKey& key) {
    return std::visit([&](auto member) { return static_cast<std::int32_t>(options.*member); },
                      key.Field);
}

void SetFromInteger(TBootOptions& options, const TBootKey& key, std::int32_t value) {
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
    for (const TBootKey& key : kBootKeyTable)
        if (key.WindowsDefault)
            SetFromInteger(options, key, *key.WindowsDefault);
}

} // namespace quorbin
