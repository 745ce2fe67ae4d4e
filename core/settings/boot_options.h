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
};

inline constexpr std::size_t kBootKeyCount = 11;

// In the order the keys are read, written and moved into the window.
extern const std::array<TBootKey, kBootKeyCount> kBootKeyTable;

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
