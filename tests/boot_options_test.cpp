/*
 * Checks the table of boot keys and the record of their values: the order of the keys, the
 * defaults, and the way values turn into fields and back into text. The tests pick keys from
 * kBootKeyTable by position, 2 for BootGUI, 5 for BootDelay, 7 for BootMenuDelay and 10 for
 * BootMenuDefault, so they lean on the order that the first test fixes.
 */
#include "boot_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorbin {
namespace {

TEST(BootKeyTable, NamesTheElevenKeysInFileOrder) {
    std::vector<std::string> names;
    for (const TBootKey& key : kBootKeyTable)
        names.emplace_back(key.Name);
    EXPECT_EQ(names, (std::vector<std::string>{
                         "BootMulti", "BootKeys", "BootGUI", "Logo", "DoubleBuffer", "BootDelay",
                         "BootMenu", "BootMenuDelay", "BootWarn", "Network", "BootMenuDefault"}));
}

TEST(BootOptions, LoadDefaultsAreThoseOfAFileWithoutKeys) {
    TBootOptions options = LoadDefaultBootOptions();
    EXPECT_FALSE(options.BootMulti);
    EXPECT_TRUE(options.BootKeys);
    EXPECT_TRUE(options.BootGUI);
    EXPECT_TRUE(options.Logo);
    EXPECT_FALSE(options.DoubleBuffer);
    EXPECT_EQ(options.BootDelay, 2);
    EXPECT_FALSE(options.BootMenu);
    EXPECT_EQ(options.BootMenuDelay, 30);
    EXPECT_TRUE(options.BootWarn);
    EXPECT_FALSE(options.Network);
    EXPECT_EQ(options.BootMenuDefault, 1);
}

TEST(BootOptions, AFlagIsOnOnlyForExactlyOne) {
    const TBootKey& bootGui = kBootKeyTable[2];
    for (std::int32_t value : {0, 2, -1, 11, 2147483647}) {
        TBootOptions options;
        // On beforehand, so that the flag being off afterwards is the setter's doing.
        options.BootGUI = true;
        SetFromInteger(options, bootGui, value);
        EXPECT_FALSE(options.BootGUI) << value;
        EXPECT_EQ(ValueText(options, bootGui), "0");
    }
    TBootOptions options;
    SetFromInteger(options, bootGui, 1);
    EXPECT_TRUE(options.BootGUI);
    EXPECT_EQ(ValueText(options, bootGui), "1");
}

TEST(BootOptions, IntegersAreWrittenAsPlainDecimal) {
    TBootOptions options;
    options.BootDelay = -5;
    options.BootMenuDelay = 400;
    // Written as a subtraction because 2147483648 doesn't fit an int, so the plain literal with a
    // minus sign would have a wider type.
    options.BootMenuDefault = -2147483647 - 1;
    EXPECT_EQ(ValueText(options, kBootKeyTable[5]), "-5");
    EXPECT_EQ(ValueText(options, kBootKeyTable[7]), "400");
    EXPECT_EQ(ValueText(options, kBootKeyTable[10]), "-2147483648");
}

TEST(BootOptions, WindowsDefaultsLeaveNetworkAndMenuDefaultAlone) {
    // Each of the eleven fields starts away from its load default, so a field that
    // SetWindowsDefaults missed, or one it should have left alone, shows up in the comparison.
    TBootOptions options;
    options.BootMulti = true;
    options.BootKeys = false;
    options.BootGUI = false;
    options.Logo = false;
    options.DoubleBuffer = true;
    options.BootDelay = -5;
    options.BootMenu = true;
    options.BootMenuDelay = 400;
    options.BootWarn = false;
    options.Network = true;
    options.BootMenuDefault = 4;

    SetWindowsDefaults(options);

    TBootOptions expected = LoadDefaultBootOptions();
    expected.Network = true;
    expected.BootMenuDefault = 4;
    EXPECT_EQ(options, expected);
}

} // namespace
} // namespace quorbin
