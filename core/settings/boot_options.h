// The record of the eleven boot settings that the editor handles, and the one
// table of their keys that drives loading, saving and the Windows defaults.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace quorbin {

// One field per key of the [Options] section, named exactly as the key.
// Value-initialised it holds zeros; LoadDefaultBootOptions() gives the
// record that a file without any of the keys yields.
struct TBootOptions {
    bool BootMulti{};
    bool BootKeys{};
    bool BootGUI{};
    bool Logo{};
    bool DoubleBuffer{};
    std::int32_t BootDelay{};
    bool BootMenu{};
    std::int32_t BootMenuDelay{};
    bool BootWarn{};
    bool Network{};
    std::int32_t BootMenuDefault{}; // 1-based position in the menu default list, 0 = none

    bool operator==(const TBootOptions&) const = default;
};

// A flag field or a signed 32-bit integer field of the record.
using TBootField = std::variant<bool TBootOptions::*, std::int32_t TBootOptions::*>;

struct TBootKey {
    const char* Name; // spelled exactly as in the system file
    TBootField Field;
    std::int32_t LoadDefault;                   // stands in for a missing or unreadable key
    std::optional<std::int32_t> WindowsDefault; // empty: "Defaults" leaves it alone
    // Where "Defaults" puts this key's value among the others, 1 first (the
    // window's click actions run in this order); 0 with no Windows default.
    int DefaultsStep;
};

inline constexpr std::size_t kBootKeyCount = 11;

namespace detail {
inline constexpr std::optional<std::int32_t> kUnchanged = std::nullopt;
}

// In the order the keys are read, written and moved into the window.
// clang-format off
inline constexpr std::array<TBootKey, kBootKeyCount> kBootKeyTable{{
    {"BootMulti",       &TBootOptions::BootMulti,       0,  0,                  3},
    {"BootKeys",        &TBootOptions::BootKeys,        1,  1,                  4},
    {"BootGUI",         &TBootOptions::BootGUI,         1,  1,                  6},
    {"Logo",            &TBootOptions::Logo,            1,  1,                  7},
    {"DoubleBuffer",    &TBootOptions::DoubleBuffer,    0,  0,                  9},
    {"BootDelay",       &TBootOptions::BootDelay,       2,  2,                  1},
    {"BootMenu",        &TBootOptions::BootMenu,        0,  0,                  5},
    {"BootMenuDelay",   &TBootOptions::BootMenuDelay,   30, 30,                 2},
    {"BootWarn",        &TBootOptions::BootWarn,        1,  1,                  8},
    {"Network",         &TBootOptions::Network,         0,  detail::kUnchanged, 0},
    {"BootMenuDefault", &TBootOptions::BootMenuDefault, 1,  detail::kUnchanged, 0},
}};
// clang-format on

// Every key with a Windows default has a step of its own, 1 up to their
// count; the others have none.
constexpr bool DefaultsStepsAreAnOrder() {
    int withDefault = 0;
    for (const TBootKey& key : kBootKeyTable)
        withDefault += key.WindowsDefault ? 1 : 0;
    for (const TBootKey& key : kBootKeyTable) {
        if (key.WindowsDefault.has_value() != (key.DefaultsStep > 0) ||
            key.DefaultsStep > withDefault)
            return false;
        for (const TBootKey& other : kBootKeyTable)
            if (&other != &key && key.DefaultsStep > 0 && other.DefaultsStep == key.DefaultsStep)
                return false;
    }
    return true;
}
static_assert(DefaultsStepsAreAnOrder());

bool IsFlag(const TBootKey& key);

// A flag reads as 1 (on) or 0 (off).
std::int32_t GetIntegerValue(const TBootOptions& options, const TBootKey& key);

// A flag is on exactly when the value is 1.
void SetFromInteger(TBootOptions& options, const TBootKey& key, std::int32_t value);

// The text stored in the system file: "1"/"0" for flags, plain decimal otherwise.
std::string ValueText(const TBootOptions& options, const TBootKey& key);

TBootOptions LoadDefaultBootOptions();

// Puts the nine Windows defaults in; Network and BootMenuDefault stay as they are.
void SetWindowsDefaults(TBootOptions& options);

} // namespace quorbin
