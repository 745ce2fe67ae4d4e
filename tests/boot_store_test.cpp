// The system file store on any platform: values, copies, failed saves and
// odd files that every operating system can make.
#include "boot_store_fixture.h"
#include "briefly_waiting_folder.h"

#include "boot_store.h"
#include "file_services.h"
#include "folder_lock.h"
#include "store_errors.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace quorbin {

namespace test {

// Sorted because a directory_iterator gives entries in no fixed order, so callers can compare
// against a literal list. The sort goes by byte value, which puts "kept" after the upper-case
// names and "~QB1234.TMP" last. It is declared in the shared fixture header but defined here, so
// the other test files that call it have to be linked with this one.
std::vector<std::string> BootStore::FolderNames() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(drive.Path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace test

namespace {

using test::BootStore;
using test::BootStoreOddFile;
using test::ReadBytes;
using test::TOddFile;
using test::TScratchFolder;
using test::Windows98SystemFile;
using test::WriteBytes;

namespace fs = std::filesystem;

// Replaces the first occurrence. `from` has to occur in `text`: otherwise find gives npos and
// replace throws std::out_of_range, which fails the test instead of comparing against an unedited
// text.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
}

TEST_F(BootStore, LoadsTheWindows98FileAndCopiesItToTheStartCopy) {
    const std::string original = Windows98SystemFile();
    WriteBytes(SystemFile(), original);
    WriteBytes(drive / "MSDOS.BAK", "an older start copy");

    // Starts from the defaults and turns on the two flags in which the sample file differs from
    // them. The load must also overwrite the older MSDOS.BAK while leaving the system file's bytes
    // alone.
    TBootOptions expected = LoadDefaultBootOptions();
    expected.BootMulti = true;
    expected.DoubleBuffer = true;
    EXPECT_EQ(store.LoadBootOptions(), expected);
    EXPECT_EQ(ReadBytes(drive / "MSDOS.BAK"), original);
    EXPECT_EQ(ReadBytes(SystemFile()), original);
}

TEST_F(BootStore, SavesOnlyTheElevenValuesAndCopiesTheOldFileFirst) {
    const std::string original = Windows98SystemFile();
    WriteBytes(SystemFile(), original);
    TBootOptions options = store.LoadBootOptions();
    options.BootMulti = false;
    options.BootDelay = -5;
    options.Network = true;
    options.BootMenuDefault = 4;
    options.BootWarn = false;
    store.SaveBootOptions(options);

    // These are the eight keys the sample file lacks, in the order a save writes them. They go in
    // after the WinVer line, at the end of the lines already in the section. The other three of
    // the eleven are there already: BootMulti is changed in its place, while BootGUI and
    // DoubleBuffer keep their values.
    const std::string added =
        "BootKeys=1\r\nLogo=1\r\nBootDelay=-5\r\nBootMenu=0\r\n"
        "BootMenuDelay=30\r\nBootWarn=0\r\nNetwork=1\r\nBootMenuDefault=4\r\n";
    std::string expected = Replaced(original, "BootMulti=1", "BootMulti=0");
    expected = Replaced(expected, "WinVer=4.10.2222\r\n", "WinVer=4.10.2222\r\n" + added);
    EXPECT_EQ(ReadBytes(SystemFile()), expected);
    // The save copy holds the text from before this save, not the text just written.
    EXPECT_EQ(ReadBytes(drive / "MSDOS.INI"), original);
    EXPECT_EQ(store.LoadBootOptions(), options);
}

TEST_F(BootStore, SavingTheSameRecordAgainChangesNoByte) {
    WriteBytes(SystemFile(), Windows98SystemFile());
    TBootOptions options = store.LoadBootOptions();
    store.SaveBootOptions(options);
    const std::string once = ReadBytes(SystemFile());
    store.SaveBootOptions(store.LoadBootOptions());
    EXPECT_EQ(ReadBytes(SystemFile()), once);
    // The second save copied what the first one left, so the save copy now equals the system file
    // rather than the original sample.
    EXPECT_EQ(ReadBytes(drive / "MSDOS.INI"), once);
}

// With no file to edit, a save writes the section header and all eleven keys with CRLF line ends.
// The literal therefore also pins the default values and the key order.
TEST_F(BootStore, CreatesAMissingSystemFile) {
    store.SaveBootOptions(LoadDefaultBootOptions());
    EXPECT_EQ(ReadBytes(SystemFile()),
              "[Options]\r\nBootMulti=0\r\nBootKeys=1\r\nBootGUI=1\r\nLogo=1\r\nDoubleBuffer=0\r\n"
              "BootDelay=2\r\nBootMenu=0\r\nBootMenuDelay=30\r\nBootWarn=1\r\nNetwork=0\r\n"
              "BootMenuDefault=1\r\n");
    EXPECT_FALSE(fs::exists(drive / "MSDOS.INI")); // there was nothing to copy
}

struct TValueCase {
    const char* Line;
    std::size_t Key; // row of the key table
    // Flags are compared as 0 or 1, numbers as they are.
    std::int32_t Expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the line under test in its
// messages, where it would otherwise dump the bytes of the struct.
void PrintTo(const TValueCase& c, std::ostream* out) {
    *out << c.Line;
}

class BootStoreValue : public BootStore, public ::testing::WithParamInterface<TValueCase> {};

TEST_P(BootStoreValue, LoadsAsTheIntegerRuleSays) {
    WriteBytes(SystemFile(), std::string("[Options]\r\n") + GetParam().Line + "\r\n");
    TBootOptions options = store.LoadBootOptions();
    EXPECT_EQ(GetIntegerValue(options, kBootKeyTable[GetParam().Key]), GetParam().Expected);
}

// Rows of kBootKeyTable, which have to follow any change in that table's order. They agree with
// the order of keys in a newly created file, where BootMulti is 0, BootGUI 2 and BootDelay 5.
constexpr std::size_t kBootMulti = 0, kBootGUI = 2, kLogo = 3, kBootDelay = 5, kBootMenuDelay = 7;

// An integer flag is on just when it equals 1, so 2 and -1 give 0 while 01 gives 1. Text that is
// no integer falls back to the key's default: 2 for BootDelay, 30 for BootMenuDelay. Thus 0x1E
// reads as 16 + 14 = 30, but 1E without a prefix gives 2, and 2147483648, one past the 32-bit
// maximum, gives 30. The value 1.0 is tried on two flags with opposite defaults to show that the
// default decides: Logo stays on and BootMulti stays off.
INSTANTIATE_TEST_SUITE_P(
    Table, BootStoreValue,
    ::testing::Values(
        TValueCase{"BootGUI=2", kBootGUI, 0}, TValueCase{"BootGUI=01", kBootGUI, 1},
        TValueCase{"BootGUI=-1", kBootGUI, 0}, TValueCase{"BootDelay=0x1E", kBootDelay, 30},
        TValueCase{"BootDelay=$1e", kBootDelay, 30}, TValueCase{"BootDelay=0x", kBootDelay, 2},
        TValueCase{"BootDelay=1E", kBootDelay, 2},
        TValueCase{"BootDelay=30 seconds", kBootDelay, 2}, TValueCase{"BootDelay=", kBootDelay, 2},
        TValueCase{"BootDelay=-5", kBootDelay, -5}, TValueCase{"BootDelay=400", kBootDelay, 400},
        TValueCase{"BootMenuDelay=+15", kBootMenuDelay, 15},
        TValueCase{"BootMenuDelay=2147483648", kBootMenuDelay, 30},
        TValueCase{"Logo=0x1", kLogo, 1}, TValueCase{"Logo=$01", kLogo, 1},
        TValueCase{"Logo=1.0", kLogo, 1}, TValueCase{"BootMulti=1.0", kBootMulti, 0},
        TValueCase{"Logo=0", kLogo, 0}, TValueCase{"BootMulti=1", kBootMulti, 1}));

// BootGUI=2 loads as off, so it comes back as 0 and not as the original 2, while the number -5 is
// kept. The searched texts end in a bare line feed directly after the value, so they also fail if
// the save turns this file's line ends into CRLF.
TEST_F(BootStore, FlagsAreWrittenBackAsOneOrZero) {
    WriteBytes(SystemFile(), "[Options]\nBootGUI=2\nBootWarn=1\nBootDelay=-5\n");
    TBootOptions options = store.LoadBootOptions();
    options.BootWarn = false;
    store.SaveBootOptions(options);
    const std::string saved = ReadBytes(SystemFile());
    EXPECT_NE(saved.find("BootGUI=0\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("BootWarn=0\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("BootDelay=-5\n"), std::string::npos) << saved;
}

TEST_F(BootStore, AFailedSaveRaisesTheErrorAndChangesNothing) {
    WriteBytes(SystemFile(), Windows98SystemFile());
    TBootOptions options = store.LoadBootOptions();
    options.Logo = false;
    // A folder where the system file should be cannot be read, so it must not be replaced.
    fs::rename(SystemFile(), drive / "kept");
    fs::create_directory(SystemFile());
    // A folder with something in it cannot be replaced by renaming a file over it, and its content
    // shows afterwards whether the folder was touched.
    WriteBytes(SystemFile() / "inside", "x");
    try {
        store.SaveBootOptions(options);
        FAIL() << "the save did not fail";
    } catch (const EBootFileError& error) {
        EXPECT_EQ(std::string(error.what()), "Unable to write to " + SystemFile().string());
    }
    EXPECT_EQ(ReadBytes(SystemFile() / "inside"), "x");
    // MSDOS.BAK comes from the load at the top. There is no MSDOS.INI and no temporary file, so
    // the failed save left nothing of its own behind.
    EXPECT_EQ(FolderNames(), (std::vector<std::string>{"MSDOS.BAK", "MSDOS.SYS", "kept"}));
}

// What another program does to the system file between a load and a save.
struct TChangeCase {
    const char* What;
    const char* Before; // nullptr: no file at the load
    const char* After;  // nullptr: no file at the save
};

void PrintTo(const TChangeCase& c, std::ostream* out) {
    *out << c.What;
}

class BootStoreChange : public BootStore, public ::testing::WithParamInterface<TChangeCase> {};

// The stamp from the load lets the save notice that the file is no longer the one that was read.
// The refusal has to come before the save copy is made, hence the check that MSDOS.INI does not
// exist. The same options without a stamp are then saved without that comparison.
TEST_P(BootStoreChange, ASaveThatWasGivenTheLoadRefusesAChangedFile) {
    if (GetParam().Before)
        WriteBytes(SystemFile(), GetParam().Before);
    // Loaded even where no file exists, because the stamp must record absence as well as content.
    TBootLoad load = store.Load();
    if (GetParam().After)
        WriteBytes(SystemFile(), GetParam().After);
    else
        fs::remove(SystemFile());
    load.Options.BootMenu = true;
    EXPECT_THROW(store.SaveBootOptions(load.Options, load.Stamp), EBootFileChanged);
    if (GetParam().After)
        EXPECT_EQ(ReadBytes(SystemFile()), GetParam().After);
    else
        EXPECT_FALSE(fs::exists(SystemFile()));
    EXPECT_FALSE(fs::exists(drive / "MSDOS.INI"));

    store.SaveBootOptions(load.Options); // the user's word: save over it
    EXPECT_EQ(store.LoadBootOptions(), load.Options);
}

// The first case keeps the length, so comparing sizes would miss it. The last one goes from no
// file to an empty file, which the stamp must tell apart although neither holds any text.
INSTANTIATE_TEST_SUITE_P(
    Table, BootStoreChange,
    ::testing::Values(TChangeCase{"one byte, same length", "[Options]\r\nLogo=1\r\n",
                                  "[Options]\r\nLogo=0\r\n"},
                      TChangeCase{"a line added", "[Options]\r\nLogo=1\r\n",
                                  "[Options]\r\nLogo=1\r\nBootGUI=0\r\n"},
                      TChangeCase{"emptied", "[Options]\r\nLogo=1\r\n", ""},
                      TChangeCase{"removed", "[Options]\r\nLogo=1\r\n", nullptr},
                      TChangeCase{"made where there was none", nullptr, "[Options]\r\nLogo=0\r\n"},
                      TChangeCase{"an empty file where there was none", nullptr, ""}));

TEST_F(BootStore, ASaveThatWasGivenTheLoadSavesAnUnchangedFileAsAnyOther) {
    WriteBytes(SystemFile(), Windows98SystemFile());
    TBootLoad load = store.Load();
    EXPECT_EQ(load.ReadProblem, std::nullopt);
    load.Options.Logo = false;
    store.SaveBootOptions(load.Options, load.Stamp);
    const std::string checked = ReadBytes(SystemFile());

    // Puts the original back and saves the same options without a stamp, so that both ways of
    // saving start from equal bytes and can be compared byte for byte.
    WriteBytes(SystemFile(), Windows98SystemFile());
    store.SaveBootOptions(load.Options);
    EXPECT_EQ(ReadBytes(SystemFile()), checked);
    EXPECT_EQ(store.LoadBootOptions(), load.Options);
}

TEST_F(BootStore, AnUnreadableFileIsSaidSoAtLoadAndAMissingOneIsNot) {
    // Nothing has been written yet, so this load meets a missing file, which counts as normal and
    // reports no problem.
    EXPECT_EQ(store.Load().ReadProblem, std::nullopt);
    fs::create_directory(SystemFile());
    TBootLoad load = store.Load();
    EXPECT_EQ(load.Options, LoadDefaultBootOptions());
    ASSERT_TRUE(load.ReadProblem);
    // rfind with position 0 tests for a prefix. What follows the colon is the reason for the
    // failure, whose wording differs between platforms, so it is left out of the comparison.
    EXPECT_EQ(load.ReadProblem->rfind("Unable to read " + SystemFile().string() + ": ", 0), 0u)
        << *load.ReadProblem;
}

// A save that fails leaves every file as it was: the copies too, so that the
// save copy still holds the file before the last save that worked.
TEST_F(BootStore, AUtf16FileIsReadButNeverSavedAsBytesAndAFailedSaveKeepsTheCopies) {
    std::string utf16 = "\xFF\xFE";
    // Builds little-endian UTF-16 by putting a zero byte after each ASCII character, behind the FF
    // FE byte-order mark.
    for (char c : std::string_view("[Options]\r\nLogo=0\r\n"))
        utf16 += std::string{c, '\0'};
    WriteBytes(SystemFile(), utf16);
    TBootOptions options = store.LoadBootOptions();
    EXPECT_FALSE(options.Logo);
    options.BootMenu = true;
    // Both copies are written after the load, since a load may itself replace MSDOS.BAK and would
    // then wipe out the text checked below.
    WriteBytes(drive / "MSDOS.BAK", "the start copy");
    WriteBytes(drive / "MSDOS.INI", "the copy before the last save");

    try {
        store.SaveBootOptions(options);
        FAIL() << "the save did not fail";
    } catch (const EBootFileError& error) {
        EXPECT_EQ(std::string(error.what()), "Unable to write to " + SystemFile().string());
        // what() carries the short message, while Detail() adds the reason after it.
        EXPECT_EQ(error.Detail(), "Unable to write to " + SystemFile().string() +
                                      ": the file is in UTF-16, which a save would damage");
    }
    EXPECT_THROW(store.SetOptionValues(std::vector<TProfileEntry>{{"Logo", "1"}}), EBootFileError);
    EXPECT_EQ(ReadBytes(SystemFile()), utf16);
    EXPECT_EQ(ReadBytes(drive / "MSDOS.BAK"), "the start copy");
    EXPECT_EQ(ReadBytes(drive / "MSDOS.INI"), "the copy before the last save");
}

TEST_F(BootStore, AByteOrderMarkLeavesOneOptionsSection) {
    WriteBytes(SystemFile(), "\xEF\xBB\xBF[Options]\r\nLogo=0\r\n");
    TBootOptions options = store.LoadBootOptions();
    EXPECT_FALSE(options.Logo);
    options.Logo = true;
    store.SaveBootOptions(options);
    const std::string saved = ReadBytes(SystemFile());
    // The UTF-8 mark takes bytes 0 to 2, so the header stays at offset 3. Searching again from 4
    // skips that one and would find a second section, which a save would add if the mark kept the
    // existing header from being recognised.
    EXPECT_EQ(saved.find("[Options]"), 3u);
    EXPECT_EQ(saved.find("[Options]", 4), std::string::npos) << saved;
    EXPECT_EQ(store.LoadBootOptions(), options);
}

// The lock of a drive's folder: a second holder waits, and is told the
// drive is busy when the first holds on; once let go, nothing is left in
// the folder and the next one gets it at once.
TEST(FolderLock, ASecondHolderWaitsThenHearsTheDriveIsBusyAndNothingStaysBehind) {
    TScratchFolder drive;
    auto first = LockFolder(drive.Path(), std::chrono::milliseconds(1000));
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<TDriveLock>>(first));
    const auto started = std::chrono::steady_clock::now();
    auto second = LockFolder(drive.Path(), std::chrono::milliseconds(100));
    const auto waited = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(std::holds_alternative<std::error_code>(second));
    EXPECT_EQ(std::get<std::error_code>(second), make_error_code(TStoreError::DriveBusy));
    // Just the lower bound is checked, because a busy machine may stretch the wait by any amount.
    EXPECT_GE(waited, std::chrono::milliseconds(100));

    // Assigning an error code to the variant destroys the unique_ptr it held, and the lock with
    // it. The next request can then succeed with a wait of zero.
    first = std::error_code(); // lets the first lock go
    auto third = LockFolder(drive.Path(), std::chrono::milliseconds(0));
    EXPECT_TRUE(std::holds_alternative<std::unique_ptr<TDriveLock>>(third));
    third = std::error_code();
    EXPECT_TRUE(fs::is_empty(drive.Path()));
}

// A start that cannot have the drive, because another save holds it past
// the wait, says so and changes nothing: the protection stays on and no
// start copy is written under the other save.
TEST(BootStoreFolder, AStartThatCannotHaveTheDriveRefusesAndChangesNothing) {
    TScratchFolder drive;
    WriteBytes(drive / "MSDOS.SYS", Windows98SystemFile());
    WriteBytes(drive / "MSDOS.BAK", "older copy");
    const TBootStore store(std::make_unique<const test::TBrieflyWaitingFolder>(drive.Path()));
    // The lock lasts as long as this variable, so it has to stay in scope until the load has been
    // refused.
    const auto other = LockFolder(drive.Path(), std::chrono::milliseconds(1000));
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<TDriveLock>>(other));
    try {
        (void)store.Load();
        // ADD_FAILURE does not leave the test as FAIL would, so the file checks below still run
        // and show what an unexpected load did.
        ADD_FAILURE() << "the start went on without the drive";
    } catch (const EBootFileError& error) {
        EXPECT_EQ(error.Cause(), make_error_code(TStoreError::DriveBusy));
        EXPECT_NE(error.Detail().find("another save of this drive"), std::string::npos)
            << error.Detail();
    }
    EXPECT_EQ(ReadBytes(drive / "MSDOS.BAK"), "older copy");
    EXPECT_EQ(ReadBytes(drive / "MSDOS.SYS"), Windows98SystemFile());
}

TEST(BootStoreFolder, AMissingDriveFolderLoadsDefaultsAndFailsToSave) {
    TScratchFolder scratch;
    TBootStore store(scratch / "no-such-drive");
    EXPECT_EQ(store.LoadBootOptions(), LoadDefaultBootOptions());
    EXPECT_THROW(store.SaveBootOptions(LoadDefaultBootOptions()), EBootFileError);
    // Neither the load nor the failed save may create the missing drive folder.
    EXPECT_FALSE(fs::exists(scratch / "no-such-drive"));
}

TEST_F(BootStore, ASaveRemovesTemporaryFilesLeftByAKilledOne) {
    WriteBytes(SystemFile(), Windows98SystemFile());
    // The first two names have five characters between "~QB" and ".TMP", in either letter case,
    // and must go. The third has four and the last lacks the tilde, so they count as other
    // people's files and must stay.
    for (const char* name : {"~QB0A1B2.TMP", "~qb12345.tmp", "~QB1234.TMP", "QB12345.TMP"})
        WriteBytes(drive / name, "left over");
    store.SaveBootOptions(store.LoadBootOptions());
    EXPECT_EQ(FolderNames(), (std::vector<std::string>{"MSDOS.BAK", "MSDOS.INI", "MSDOS.SYS",
                                                       "QB12345.TMP", "~QB1234.TMP"}));
}

// The fixture type lives in the shared header, so another test file can instantiate this same test
// with files particular to its platform.
TEST_P(BootStoreOddFile, LoadsWithoutFailingOrBlocking) {
    GetParam().Make(SystemFile());
    TBootOptions expected = LoadDefaultBootOptions();
    // Logo is on by default, so finding it off proves that the load got through the odd content to
    // the Logo=0 line. Where LogoOff is false the result must be the plain defaults.
    expected.Logo = !GetParam().LogoOff;
    EXPECT_EQ(store.LoadBootOptions(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BootStoreOddFile,
    ::testing::Values(
        TOddFile{"missing", [](const fs::path&) {}, false},
        TOddFile{"folder", [](const fs::path& p) { fs::create_directory(p); }, false},
        TOddFile{"NUL and 0xFF bytes",
                 [](const fs::path& p) {
                     // The length is given because the text starts with a NUL, where a plain C
                     // string would end at once. The 37 bytes are 13 for the first line, 11 for
                     // the section header, 8 for Logo=0 and 5 for the last line, and must be
                     // recounted if the text changes.
                     WriteBytes(p, std::string("\0\xff[Paths]\0\xff\r\n[Options]\r\nLogo=0\r\n"
                                               "\xff\xfe\0\r\n",
                                               37));
                 },
                 true},
        TOddFile{"a 1 MB line",
                 [](const fs::path& p) {
                     WriteBytes(p, "[Options]\nWinDir=" + std::string(1 << 20, 'w') + "\nLogo=0\n");
                 },
                 true},
        TOddFile{"carriage returns only",
                 [](const fs::path& p) { WriteBytes(p, "[Options]\rBootMulti=0\rLogo=0\r"); },
                 true},
        TOddFile{
            "mixed line breaks",
            [](const fs::path& p) { WriteBytes(p, "[Paths]\r\n;a\rb\n[Options]\nLogo=0\r\n"); },
            true},
        TOddFile{"64 MB",
                 [](const fs::path& p) {
                     std::string padding;
                     // A padding line is 1 + 61 + 2 = 64 bytes, so 1,048,576 of them make 64 MB.
                     // The [Options] section comes after them, so a load that gave up partway
                     // would miss Logo=0.
                     for (int i = 0; i < (64 << 20) / 64; ++i)
                         padding += ";" + std::string(61, 'x') + "\r\n";
                     WriteBytes(p, "[Paths]\r\n" + padding + "[Options]\r\nLogo=0\r\n");
                 },
                 true}));

} // namespace
} // namespace quorbin
