// quorbin.exe --show, --set, --help and --version as a script runs them, on
// a scratch copy of the typical Windows 98 system file at the root of drive
// Q:: what they print and write, their exit statuses, and that a wrong
// command line or a failed save changes nothing. No window opens.

#include "command_line.h"
#include "program_run.h"
#include "test_files.h"
#include "win32_text.h"
#include "windows_drive.h"

#include <gtest/gtest.h>

namespace quorbin::test {
namespace {

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

class CommandLine : public testing::Test {
protected:
    void SetUp() override {
        drive_ = ScratchDrive();
        ClearScratchDriveRoot();
        WriteBytes(SystemFile(), Windows98SystemFile());
    }
    void TearDown() override { ClearScratchDriveRoot(); }
    std::filesystem::path SystemFile() const { return drive_ / "MSDOS.SYS"; }
    // The drive as SetUp left it: nothing copied or written.
    void ExpectUntouched() const {
        EXPECT_EQ(ReadBytes(SystemFile()), Windows98SystemFile());
        EXPECT_FALSE(std::filesystem::exists(drive_ / "MSDOS.BAK"));
        EXPECT_FALSE(std::filesystem::exists(drive_ / "MSDOS.INI"));
    }

    std::filesystem::path drive_;
};

TEST_F(CommandLine, ShowPrintsWhatTheLinuxProgramPrintsAndChangesNothing) {
    for (const wchar_t* target : {L"Q:\\", L"Q:\\MSDOS.SYS", L"q:\\msdos.sys"}) {
        SCOPED_TRACE(Narrow(target));
        const TProgramRun run = RunQuorbin(std::wstring(L"--show ") + target);
        EXPECT_EQ(run.Status, 0u) << run.Err;
        EXPECT_EQ(run.Out, Windows98SettingsShown());
        EXPECT_EQ(run.Err, "");
        ExpectUntouched();
    }
}

TEST_F(CommandLine, SetWritesOnlyTheKeysNamedWithBothCopiesAndTheProtection) {
    const TProgramRun run =
        RunQuorbin(L"--set Logo=0 --set=autoscan=2 --set BOOTMENUDEFAULT=+3 Q:\\");
    EXPECT_EQ(run.Status, 0u) << run.Err;
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err, "");

    const std::string original = Windows98SystemFile();
    std::string expected = Replaced(original, "AutoScan=1", "AutoScan=2");
    expected = Replaced(expected, "WinVer=4.10.2222\r\n",
                        "WinVer=4.10.2222\r\nLogo=0\r\nBootMenuDefault=3\r\n");
    EXPECT_EQ(ReadBytes(SystemFile()), expected);
    EXPECT_EQ(ReadBytes(drive_ / "MSDOS.BAK"), original);
    EXPECT_EQ(ReadBytes(drive_ / "MSDOS.INI"), original);
    EXPECT_EQ(AttributesOf(SystemFile()), 0x27u);

    const TProgramRun shown = RunQuorbin(L"--show Q:\\");
    std::string expectedShown = Replaced(Windows98SettingsShown(), "Logo=1", "Logo=0");
    expectedShown = Replaced(expectedShown, "BootMenuDefault=1", "BootMenuDefault=3");
    expectedShown = Replaced(expectedShown, "AutoScan=1", "AutoScan=2");
    EXPECT_EQ(shown.Out, expectedShown);
}

// A wrong command line: one line says what is wrong, the next points to the
// help, the status is 2 and nothing is written.
struct TUsageError {
    const char* Name;
    const wchar_t* Arguments;
    const char* Says; // the first line, after "quorbin: "
    friend void PrintTo(const TUsageError& c, std::ostream* out) { *out << c.Name; }
};

class CommandLineUsageError : public CommandLine,
                              public testing::WithParamInterface<TUsageError> {};

TEST_P(CommandLineUsageError, SaysWhatIsWrongWithStatusTwoAndWritesNothing) {
    const TProgramRun run = RunQuorbin(GetParam().Arguments);
    EXPECT_EQ(run.Status, 2u);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err, std::string("quorbin: ") + GetParam().Says +
                           "\nTry 'quorbin --help' for more information.\n");
    ExpectUntouched();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineUsageError,
    testing::Values(
        TUsageError{"UnknownKey", L"--set WinVer=4.10.2222 Q:\\", "unknown key 'WinVer'"},
        TUsageError{"BadValue", L"--set logo=2 Q:\\", "bad value '2' for Logo: it takes 0 or 1"},
        TUsageError{"GoodThenBad", L"--set Logo=0 --set Bogus=1 Q:\\", "unknown key 'Bogus'"},
        TUsageError{"MissingTarget", L"--show Q:\\Bj\u00f6rn", "'Q:\\Bj\u00f6rn' does not exist"},
        TUsageError{"NoTarget", L"--set Logo=0",
                    "--set needs a TARGET: the drive folder, MSDOS.SYS itself, or a disk image"},
        TUsageError{"NotTheSystemFile", L"--show Q:\\QUORBIN.DRV",
                    "'Q:\\QUORBIN.DRV' is neither the system file MSDOS.SYS nor a disk image"},
        TUsageError{"PartitionOfAFolder", L"--partition 2 --show Q:\\",
                    "--partition goes with a disk image, not with a folder"},
        TUsageError{"UnknownOption", L"--bogus Q:\\", "unrecognized option '--bogus'"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(CommandLine, AFailedSaveSaysWhyWithStatusOneAndLeavesTheFileAsItWas) {
    // Another program holds the system file open and does not let it be replaced.
    HANDLE holder = ::CreateFileW(SystemFile().wstring().c_str(), GENERIC_READ, FILE_SHARE_READ,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    const TProgramRun run = RunQuorbin(L"--set Logo=0 Q:\\");
    ::CloseHandle(holder);
    EXPECT_EQ(run.Status, 1u);
    EXPECT_EQ(run.Out, "");
    const std::string unable = "quorbin: Unable to write to Q:\\MSDOS.SYS: ";
    EXPECT_EQ(run.Err.substr(0, unable.size()), unable) << run.Err;
    EXPECT_GT(run.Err.size(), unable.size() + 1) << "no reason given: " << run.Err;
    EXPECT_EQ(run.Err.back(), '\n');
    EXPECT_EQ(ReadBytes(SystemFile()), Windows98SystemFile());
    EXPECT_FALSE(std::filesystem::exists(drive_ / "MSDOS.INI"));
}

TEST_F(CommandLine, HelpAndVersionPrintTheLinuxProgramsTextsWhole) {
    const TProgramRun help = RunQuorbin(L"--help");
    EXPECT_EQ(help.Status, 0u) << help.Err;
    EXPECT_EQ(help.Out, UsageText());
    EXPECT_EQ(help.Err, "");
    // It speaks of Windows' drives, not of Linux's mounts, tools and displays.
    for (const char* linuxOnly : {"/mnt/", "DISPLAY", "mtools", "qemu-storage-daemon"})
        EXPECT_EQ(help.Out.find(linuxOnly), std::string::npos) << linuxOnly;
    const TProgramRun version = RunQuorbin(L"--version");
    EXPECT_EQ(version.Status, 0u) << version.Err;
    EXPECT_EQ(version.Out, VersionText());
}

// An answer that cannot be written is a failure, said on standard error.
TEST_F(CommandLine, AnAnswerThatCannotBeWrittenEndsWithStatusOne) {
    for (const wchar_t* arguments : {L"--version", L"--show Q:\\"}) {
        SCOPED_TRACE(Narrow(arguments));
        const TProgramRun run = RunQuorbin(arguments, TOutputTo::UnwritableOut);
        EXPECT_EQ(run.Status, 1u);
        EXPECT_EQ(run.Out, "");
        EXPECT_TRUE(run.Err.starts_with("quorbin: ")) << run.Err;
        ExpectUntouched();
    }
}

// Started with neither a console nor a redirection (from a shortcut, say),
// an answer has nowhere to go: that is a failure, not a silent success.
TEST_F(CommandLine, WithNowhereToWriteTheAnswerFailsWithStatusOne) {
    for (const wchar_t* arguments : {L"--version", L"--show Q:\\"}) {
        SCOPED_TRACE(Narrow(arguments));
        EXPECT_EQ(RunQuorbin(arguments, TOutputTo::Nowhere).Status, 1u);
    }
    EXPECT_EQ(RunQuorbin(L"--set Logo=0 Q:\\", TOutputTo::Nowhere).Status, 0u);
}

// Started from a console without a redirection, it writes into that
// console, in UTF-16 so that any name shows whatever the console's code page.
TEST_F(CommandLine, WithoutRedirectionTheAnswerAndTheErrorGoToTheConsoleThatStartedIt) {
    TProgramRun shown;
    try {
        shown = RunQuorbin(L"--show Q:\\", TOutputTo::Console);
    } catch (const TNoConsoleScreen&) {
        GTEST_SKIP() << "Wine's console has no screen without a display";
    }
    EXPECT_EQ(shown.Status, 0u);
    EXPECT_EQ(Narrow(shown.Console), Windows98SettingsShown());

    const TProgramRun missing = RunQuorbin(L"--show Q:\\Bj\u00f6rn\u263a", TOutputTo::Console);
    EXPECT_EQ(missing.Status, 2u);
    EXPECT_EQ(missing.Console, L"quorbin: 'Q:\\Bj\u00f6rn\u263a' does not exist\n"
                               L"Try 'quorbin --help' for more information.\n");
}

} // namespace
} // namespace quorbin::test
