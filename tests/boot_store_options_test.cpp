// Reading every setting without changing anything, and writing only the keys
// named, as the command line does.
#include "boot_store_fixture.h"

#include "boot_store.h"
#include "file_services.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorbin {
namespace {

using test::BootStore;
using test::ReadBytes;
using test::Windows98SystemFile;
using test::WriteBytes;

// Replaces the first occurrence only. If there is none, the expectation names the text that was
// looked for, and replace then throws std::out_of_range, which ends the test as failed instead of
// letting it go on with an unchanged text.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

TEST_F(BootStore, ReadingTheOptionsTouchesNoFile) {
    const std::string original = Windows98SystemFile();
    WriteBytes(SystemFile(), original);

    const std::optional<TOptionsReading> reading = store.ReadOptions();
    TBootOptions expected = LoadDefaultBootOptions();
    // These two are the only settings in which the sample file differs from the defaults.
    expected.BootMulti = true;
    expected.DoubleBuffer = true;
    EXPECT_EQ(reading->Options, expected);
    EXPECT_EQ(reading->OtherKeys,
              (std::vector<TProfileEntry>{{"AutoScan", "1"}, {"WinVer", "4.10.2222"}}));
    EXPECT_EQ(ReadBytes(SystemFile()), original);
    // Reading makes no start copy and leaves no other file behind.
    EXPECT_EQ(FolderNames(), std::vector<std::string>{"MSDOS.SYS"});
}

TEST_F(BootStore, ReadingLeavesOutTheElevenInAnySpelling) {
    // Key names match in any case. The value 2 turns BootGUI off, since only 1 is on, and 0x1E
    // reads as 30. LoadTop isn't one of the eleven, so it is the one key left for OtherKeys.
    WriteBytes(SystemFile(), "[Options]\nbootgui=2\nLOGO=0\nLoadTop=0\nbootdelay=0x1E\n");
    const std::optional<TOptionsReading> reading = store.ReadOptions();
    EXPECT_FALSE(reading->Options.BootGUI);
    EXPECT_FALSE(reading->Options.Logo);
    EXPECT_EQ(reading->Options.BootDelay, 30);
    EXPECT_EQ(reading->OtherKeys, (std::vector<TProfileEntry>{{"LoadTop", "0"}}));
}

TEST_F(BootStore, ReadingWhereThereIsNoSystemFileFailsWithTheReason) {
    auto reasonOf = [&] {
        try {
            store.ReadOptions();
        } catch (const EBootFileError& error) {
            return error.Detail();
        }
        return std::string("nothing raised");
    };
    // The reason is the system's own, as the file services got it.
    const std::string unableToRead = "Unable to read " + SystemFile().string() + ": ";
    // Evaluated anew at each comparison, because the reason changes: first nothing is there, then
    // a folder stands in the file's place.
    auto expected = [&] { return unableToRead + ReadRegularFile(SystemFile()).Error.message(); };
    EXPECT_EQ(reasonOf(), expected());
    std::filesystem::create_directory(SystemFile());
    EXPECT_EQ(reasonOf(), expected());
    // Makes sure there is a reason at all; two empty ones would also compare equal.
    EXPECT_NE(expected(), unableToRead);
}

TEST_F(BootStore, SettingValuesWritesOnlyTheKeysNamedAndKeepsBothCopies) {
    const std::string original = Windows98SystemFile();
    // A spelling with small letters and spaces shows that a save changes the value and keeps the
    // rest of the line as it was.
    WriteBytes(SystemFile(), Replaced(original, "BootGUI=1", "bootgui = 1"));
    const std::string before = ReadBytes(SystemFile());
    WriteBytes(drive / "MSDOS.BAK", "an older start copy");

    // Covers the three cases: BootGUI is there in another spelling, AutoScan is there but not one
    // of the eleven, and Logo and BootDelay aren't there yet.
    const std::vector<TProfileEntry> values{
        {"BootGUI", "0"}, {"AutoScan", "0"}, {"Logo", "0"}, {"BootDelay", "-5"}};
    store.SetOptionValues(values);

    std::string expected = Replaced(before, "bootgui = 1", "bootgui = 0");
    expected = Replaced(expected, "AutoScan=1", "AutoScan=0");
    // New keys go after the last line of the section, in the order they were given.
    expected = Replaced(expected, "WinVer=4.10.2222\r\n",
                        "WinVer=4.10.2222\r\nLogo=0\r\nBootDelay=-5\r\n");
    EXPECT_EQ(ReadBytes(SystemFile()), expected);
    // The older start copy is replaced, so both copies hold the file as it was before the save.
    EXPECT_EQ(ReadBytes(drive / "MSDOS.BAK"), before);
    EXPECT_EQ(ReadBytes(drive / "MSDOS.INI"), before);
    EXPECT_EQ(FolderNames(), (std::vector<std::string>{"MSDOS.BAK", "MSDOS.INI", "MSDOS.SYS"}));

    // Setting the same values again changes no byte.
    store.SetOptionValues(values);
    EXPECT_EQ(ReadBytes(SystemFile()), expected);
    // MSDOS.INI is made again by the second save and now holds the result of the first.
    EXPECT_EQ(ReadBytes(drive / "MSDOS.INI"), expected);
}

TEST_F(BootStore, SettingValuesOnAFileThatCannotBeReadFailsAndChangesNothing) {
    std::filesystem::create_directory(SystemFile());
    // With a file in it, the folder also shows whether the failed save removed or emptied
    // anything.
    WriteBytes(SystemFile() / "inside", "x");
    try {
        store.SetOptionValues(std::vector<TProfileEntry>{{"Logo", "0"}});
        FAIL() << "the save did not fail";
    } catch (const EBootFileError& error) {
        // The message says what failed, the save, and the detail says why, here the read that has
        // to come first.
        EXPECT_EQ(std::string(error.what()), "Unable to write to " + SystemFile().string());
        EXPECT_EQ(error.Detail(), "Unable to read " + SystemFile().string() + ": " +
                                      ReadRegularFile(SystemFile()).Error.message());
    }
    EXPECT_EQ(ReadBytes(SystemFile() / "inside"), "x");
    EXPECT_EQ(FolderNames(), std::vector<std::string>{"MSDOS.SYS"});
}

} // namespace
} // namespace quorbin
