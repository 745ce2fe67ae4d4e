// Which keys a value may be set for without the window, and which values.
#include "boot_options.h"
#include "option_keys.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quorbin {
namespace {

// One row holds a value as typed for a key and the exact text expected back, so a row can ask for
// more than acceptance: "01" for Logo must come back as "1".
struct TValueCase {
    const char* Key;
    const char* Value;
    std::optional<std::string> Stored; // empty: the value is refused
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TValueCase; without it a failing row is reported as raw bytes.
void PrintTo(const TValueCase& c, std::ostream* out) {
    *out << c.Key << "=" << c.Value;
}

class SettableValue : public ::testing::TestWithParam<TValueCase> {};

// The lookup is asserted before the key is used, because dereferencing an empty optional is
// undefined. It also keeps a misspelled key in the table from passing as a refused value.
TEST_P(SettableValue, IsCheckedAndStoredAsPlainDecimal) {
    const std::optional<TSettableKey> key = FindSettableKey(GetParam().Key);
    ASSERT_TRUE(key);
    EXPECT_EQ(StoredValueText(*key, GetParam().Value), GetParam().Stored);
}

// Neighbouring rows pin the limits of a key: AutoScan takes 2 but not 3, BootConfig takes 9 but
// not 0. Hexadecimal text such as "0x1E" is refused here although TextToInteger can convert it,
// since what is stored is plain decimal.
INSTANTIATE_TEST_SUITE_P(
    Table, SettableValue,
    ::testing::Values(TValueCase{"BootGUI", "0", "0"}, TValueCase{"BootGUI", "1", "1"},
                      TValueCase{"BootGUI", "2", std::nullopt},
                      TValueCase{"Logo", "-1", std::nullopt},
                      TValueCase{"Logo", "on", std::nullopt}, TValueCase{"Logo", "01", "1"},
                      TValueCase{"BootDelay", "-5", "-5"}, TValueCase{"BootDelay", "+15", "15"},
                      TValueCase{"BootMenuDelay", "2147483647", "2147483647"},
                      TValueCase{"BootMenuDelay", "-2147483647", "-2147483647"},
                      // the integer rule would read it back as the default
                      TValueCase{"BootMenuDelay", "-2147483648", std::nullopt},
                      TValueCase{"BootMenuDelay", "2147483648", std::nullopt},
                      TValueCase{"BootMenuDefault", "0x1E", std::nullopt},
                      TValueCase{"BootMenuDefault", "$1E", std::nullopt},
                      TValueCase{"BootMenuDefault", " 3", std::nullopt},
                      TValueCase{"BootMenuDefault", "3 ", std::nullopt},
                      TValueCase{"BootMenuDefault", "", std::nullopt},
                      TValueCase{"BootMenuDefault", "-", std::nullopt},
                      TValueCase{"AutoScan", "2", "2"}, TValueCase{"AutoScan", "3", std::nullopt},
                      TValueCase{"DisableLog", "1", "1"}, TValueCase{"DrvSpace", "2", std::nullopt},
                      TValueCase{"BootConfig", "0", std::nullopt},
                      TValueCase{"BootConfig", "9", "9"}));

TEST(SettableKey, IsFoundInAnyLetterCaseAndGivesTheTablesSpelling) {
    const std::pair<const char*, const char*> found[] = {{"bootgui", "BootGUI"},
                                                         {"BOOTMENUDEFAULT", "BootMenuDefault"},
                                                         {"autoscan", "AutoScan"},
                                                         {"dblSpace", "DblSpace"}};
    for (const auto& [given, spelled] : found) {
        const std::optional<TSettableKey> key = FindSettableKey(given);
        ASSERT_TRUE(key) << given;
        EXPECT_EQ(key->Name, spelled);
    }
    // A name must match in full: a trailing blank, a mere prefix, an empty name and a name with
    // its value still attached all miss. WinVer and WinDir miss too, although they occur in system
    // files.
    for (const char* unknown : {"WinVer", "WinDir", "BootMenu ", "Boot", "", "BootGUI=1"})
        EXPECT_FALSE(FindSettableKey(unknown)) << "'" << unknown << "'";
}

TEST(SettableKey, EveryKeyOfTheWindowIsSettableAndNoOtherKeyIsOneOfThem) {
    for (const TBootKey& key : kBootKeyTable) {
        EXPECT_TRUE(FindSettableKey(key.Name)) << key.Name;
        EXPECT_TRUE(IsBootKeyName(key.Name)) << key.Name;
    }
    // The two tables must stay disjoint, so a name added to this one may not also be in
    // kBootKeyTable, in any letter case that IsBootKeyName matches. A range with Lowest above
    // Highest would contain no number at all.
    for (const TOtherOptionKey& key : kOtherOptionKeyTable) {
        EXPECT_FALSE(IsBootKeyName(key.Name)) << key.Name;
        EXPECT_LE(key.Lowest, key.Highest) << key.Name;
    }
}

} // namespace
} // namespace quorbin
