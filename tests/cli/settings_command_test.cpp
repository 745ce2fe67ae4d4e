// quorbin --show and --set on a drive folder: what they print, what they
// write, and that a wrong command line or a failed save changes nothing.
#include "disk_images.h"
#include "ordinary_user.h"
#include "program_run.h"
#include "test_files.h"
#include "unwritable_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/xattr.h>
#include <unistd.h>

namespace quorbin::test {
namespace {

namespace fs = std::filesystem;

// Changes the first match only. When `from` is missing, the failed expectation does not stop the
// function: replace is then called with npos and throws std::out_of_range, so a wrong pattern ends
// the test instead of returning the text unchanged.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

// The protection as the extended attribute holds it, read without our code.
std::optional<std::string> DosAttributes(const fs::path& path) {
    // An attribute longer than these 64 bytes makes getxattr fail, and so reads as no attribute at
    // all.
    char text[64];
    const ssize_t length = ::getxattr(path.c_str(), "user.DOSATTRIB", text, sizeof text);
    if (length < 0)
        return std::nullopt;
    // The value comes back without a terminating null, so its length has to be taken from the
    // return value.
    return std::string(text, static_cast<std::size_t>(length));
}

// A drive folder holding the typical Windows 98 file, protected as Windows
// leaves it where the filesystem keeps the attribute.
class SettingsCommand : public ::testing::Test {
protected:
    void SetUp() override {
        WriteBytes(SystemFile(), original_);
        // The 3 is the length of "0x7" without its null, and flags of 0 create the attribute or
        // replace it. The value is the sum of the DOS bits read-only (1), hidden (2) and system
        // (4). On a filesystem that refuses user attributes the call fails, and the tests then
        // leave out their checks of the protection.
        keepsAttributes_ = ::setxattr(SystemFile().c_str(), "user.DOSATTRIB", "0x7", 3, 0) == 0;
    }
    fs::path SystemFile() const { return drive_ / "MSDOS.SYS"; }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(drive_.Path()))
            names.push_back(entry.path().filename().string());
        // A directory iterator gives no fixed order, so the names are sorted before they are
        // compared with a list.
        std::sort(names.begin(), names.end());
        return names;
    }
    // The folder as SetUp left it: nothing read, copied or written.
    void ExpectUntouched() const {
        EXPECT_EQ(ReadBytes(SystemFile()), original_);
        // The full list of names also catches a copy, lock or temporary file left beside the
        // system file.
        EXPECT_EQ(Names(), std::vector<std::string>{"MSDOS.SYS"});
        if (keepsAttributes_) {
            // An attribute that has vanished is nullopt here, which never equals a string, so
            // losing the protection fails as changing it does.
            EXPECT_EQ(DosAttributes(SystemFile()), "0x7");
        }
    }

    TScratchFolder drive_;
    const std::string original_ = Windows98SystemFile();
    bool keepsAttributes_ = false;
};

const std::string kWindows98Shown = Windows98SettingsShown();

TEST_F(SettingsCommand, ShowPrintsTheSettingsAndChangesNothing) {
    const TProgramRun run = RunProgram({"--show", drive_.Path().string()});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out, kWindows98Shown);
    EXPECT_EQ(run.Err, "");
    ExpectUntouched();
}

TEST_F(SettingsCommand, ShowPrintsValuesAsTheWindowReadsThem) {
    // A line without an equals sign is its key with an empty value, as the
    // Windows reader answers it; a save keeps it.
    const std::string file = "[Options]\r\nbootgui=2\r\nLogo=0x1\r\nBootDelay=$1e\r\n"
                             "BootMenuDelay=2147483648\r\n  loadtop = 0 \r\nautoscan=2\r\n"
                             "JunkLine\r\nAutoScan=0\r\n[Paths]\r\nWinDir=C:\\WINDOWS\r\n";
    // The file is written by hand with odd spellings: a flag of 2, hexadecimal with 0x and with $,
    // a number one above the largest signed 32-bit value, blanks around a key and its value, and a
    // key given twice.
    WriteBytes(SystemFile(), file);
    const TProgramRun run = RunProgram({"--show", SystemFile().string()});
    EXPECT_EQ(run.Status, 0) << run.Err;
    // The known keys come first, whether or not the file has them, then the file's other [Options]
    // lines in its own spelling. $1e is 1 * 16 + 14 = 30; bootgui=2 shows as 0;
    // BootMenuDelay=2147483648 does not fit and shows as 30. Of the two AutoScan lines only the
    // first is listed, and WinDir is not, since it belongs to [Paths].
    EXPECT_EQ(run.Out, "BootMulti=0\nBootKeys=1\nBootGUI=0\nLogo=1\nDoubleBuffer=0\n"
                       "BootDelay=30\nBootMenu=0\nBootMenuDelay=30\nBootWarn=1\nNetwork=0\n"
                       "BootMenuDefault=1\nloadtop=0\nautoscan=2\nJunkLine=\n");

    const TProgramRun set = RunProgram({"--set", "BootGUI=1", SystemFile().string()});
    EXPECT_EQ(set.Status, 0) << set.Err;
    // The key is matched without regard to case and only its value changes: the line stays
    // "bootgui", and the odd lines around it, such as "Logo=0x1" and "  loadtop = 0 ", keep every
    // byte.
    EXPECT_EQ(ReadBytes(SystemFile()), Replaced(file, "bootgui=2", "bootgui=1"));
}

// "AutoScan" alone is the key with an empty value for the Windows reader,
// and it hides the later "AutoScan=2": --show says so, and --set writes the
// value into that first line, the one Windows reads.
TEST_F(SettingsCommand, AKeyLineWithoutEqualsHidesALaterLineOfTheKey) {
    const std::string file = "[Options]\r\nBootGUI=1\r\nAutoScan\r\nAutoScan=2\r\n";
    WriteBytes(SystemFile(), file);
    const TProgramRun shown = RunProgram({"--show", drive_.Path().string()});
    EXPECT_EQ(shown.Status, 0) << shown.Err;
    // The output must end right after the empty value, so the hidden "AutoScan=2" may not be
    // printed as a second line.
    EXPECT_TRUE(shown.Out.ends_with("\nBootMenuDefault=1\nAutoScan=\n")) << shown.Out;

    const TProgramRun set = RunProgram({"--set", "AutoScan=0", drive_.Path().string()});
    EXPECT_EQ(set.Status, 0) << set.Err;
    // The line end in the pattern makes it match the bare "AutoScan" line. "AutoScan=2" must still
    // be there after the save, unchanged.
    EXPECT_EQ(ReadBytes(SystemFile()), Replaced(file, "AutoScan\r\n", "AutoScan=0\r\n"));
    const TProgramRun again = RunProgram({"--show", drive_.Path().string()});
    EXPECT_TRUE(again.Out.ends_with("\nBootMenuDefault=1\nAutoScan=0\n")) << again.Out;
}

TEST_F(SettingsCommand, SetWritesOnlyTheKeysNamedWithBothCopiesAndTheProtection) {
    // A lower-case key with blanks around its equals sign shows whether a save keeps the spelling
    // of a line it changes.
    const std::string spelled = Replaced(original_, "BootGUI=1", "bootgui = 1");
    WriteBytes(SystemFile(), spelled);
    // The arguments mix the ways a setting can be given: keys in any case, and "--set=Logo=0",
    // where only the first equals sign ends the option, leaving Logo=0 as the setting. "+3" is
    // accepted as a number and written as 3.
    const TProgramRun run = RunProgram({"--set", "BOOTGUI=0", "--set", "autoscan=0", "--set=Logo=0",
                                        "--set", "BootMenuDefault=+3", SystemFile().string()});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err, "");

    std::string expected = Replaced(spelled, "bootgui = 1", "bootgui = 0");
    expected = Replaced(expected, "AutoScan=1", "AutoScan=0");
    // Logo and BootMenuDefault have no line in the file yet. They are added after the WinVer line
    // in the order of the command line, spelled as the program spells them.
    expected = Replaced(expected, "WinVer=4.10.2222\r\n",
                        "WinVer=4.10.2222\r\nLogo=0\r\nBootMenuDefault=3\r\n");
    EXPECT_EQ(ReadBytes(SystemFile()), expected);
    // Both copies hold the file as it was just before this save, with "bootgui = 1", and not the
    // typical file from SetUp.
    EXPECT_EQ(ReadBytes(drive_ / "MSDOS.BAK"), spelled);
    EXPECT_EQ(ReadBytes(drive_ / "MSDOS.INI"), spelled);
    EXPECT_EQ(Names(), (std::vector<std::string>{"MSDOS.BAK", "MSDOS.INI", "MSDOS.SYS"}));
    if (keepsAttributes_) {
        // 0x27 is the 0x7 from SetUp plus 0x20, the archive bit: a save keeps the protection and
        // marks the file as changed.
        EXPECT_EQ(DosAttributes(SystemFile()), "0x27");
    }

    // The save was given the file itself and this call gets its folder; both must lead to the same
    // settings.
    const TProgramRun shown = RunProgram({"--show", drive_.Path().string()});
    std::string expectedShown = Replaced(kWindows98Shown, "BootGUI=1", "BootGUI=0");
    expectedShown = Replaced(expectedShown, "Logo=1", "Logo=0");
    expectedShown = Replaced(expectedShown, "BootMenuDefault=1", "BootMenuDefault=3");
    expectedShown = Replaced(expectedShown, "AutoScan=1", "AutoScan=0");
    EXPECT_EQ(shown.Out, expectedShown);
}

TEST_F(SettingsCommand, AFailedSaveSaysWhyAndLeavesTheFileAsItWas) {
    const fs::perms permissions = fs::status(SystemFile()).permissions();
    // The folder refuses new files for as long as this object lives, which is until the end of the
    // test, so the checks below run while it still does.
    TUnwritableFolder unwritable(drive_.Path());
    if (!unwritable.Holds())
        GTEST_SKIP() << "this folder cannot be made to refuse new files";
    const TProgramRun run = RunProgram({"--set", "Logo=0", drive_.Path().string()});
    EXPECT_EQ(run.Status, 1);
    // Root is refused by the folder's immutable flag, a user by its permission bits.
    const std::string unable = "quorbin: Unable to write to " + SystemFile().string() + ": ";
    EXPECT_TRUE(run.Err == unable + std::generic_category().message(EPERM) + "\n" ||
                run.Err == unable + std::generic_category().message(EACCES) + "\n")
        << run.Err;
    ExpectUntouched();
    // The bytes could be intact and the permission bits still altered by the failed save, so these
    // are compared on their own.
    EXPECT_EQ(fs::status(SystemFile()).permissions(), permissions);
}

// Two --set of different keys at once, as two scripts might: each holds the
// drive from its read to its last write, so both keys are kept whichever
// goes first, and the protection is on after every round.
TEST_F(SettingsCommand, TwoSetsAtOnceBothSucceedAndKeepBothKeys) {
    // Whether the two runs really overlap is up to the scheduler, so the race is tried many times.
    constexpr int kRounds = 60;
    for (int round = 0; round < kRounds; ++round) {
        // Each round starts from a file without the two lines; otherwise those saved in the round
        // before would hide a lost update.
        WriteBytes(SystemFile(), original_);
        TProgramRun logo, delay;
        // Each thread fills a result of its own, and both are read only after the joins, so no
        // lock is needed.
        std::thread first([&] { logo = RunProgram({"--set", "Logo=0", drive_.Path().string()}); });
        std::thread second([&] {
            delay = RunProgram({"--set", "BootDelay=5", drive_.Path().string()});
        });
        // Both joins come before the first ASSERT: an ASSERT that fails returns from the test, and
        // destroying a thread not yet joined would end the whole test program.
        first.join();
        second.join();
        ASSERT_EQ(logo.Status, 0) << logo.Err;
        ASSERT_EQ(delay.Status, 0) << delay.Err;
        const std::string saved = ReadBytes(SystemFile());
        ASSERT_NE(saved.find("\r\nLogo=0\r\n"), std::string::npos) << "round " << round;
        ASSERT_NE(saved.find("\r\nBootDelay=5\r\n"), std::string::npos) << "round " << round;
        if (keepsAttributes_) {
            ASSERT_EQ(DosAttributes(SystemFile()), "0x27") << "round " << round;
        }
    }
}

// What cannot be read or written is said with the system's reason, as a
// failure of the file (status 1), not of the command line.
struct TFileFailure {
    const char* Name;
    std::vector<std::string> Args; // "@" stands for the drive folder
    // Puts the system file into the folder and then takes rights away. It runs as the user of the
    // tests, before any switch to an ordinary user.
    void (*Prepare)(const fs::path& drive);
    bool AsUser;      // run as an ordinary user, whom permission bits refuse
    const char* Says; // after "quorbin: ", "@" standing for the drive folder
    int Errno;        // the reason that follows
    // GoogleTest finds this by argument-dependent lookup and prints the case by its name instead
    // of dumping the bytes of the struct.
    friend void PrintTo(const TFileFailure& c, std::ostream* out) { *out << c.Name; }
};

class SettingsCommandFileFailure : public SettingsCommand,
                                   public ::testing::WithParamInterface<TFileFailure> {};

TEST_P(SettingsCommandFileFailure, SaysWhyAndChangesNothing) {
#ifdef __SANITIZE_ADDRESS__
    // LeakSanitizer ends a program whose effective user is not its real one
    // with an error of its own; the other builds run these cases.
    if (GetParam().AsUser && ::geteuid() == 0)
        GTEST_SKIP() << "a sanitized program cannot run as another user here";
#endif
    // The cases take rights away from a folder inside the scratch folder, so the copy of the
    // program beside it stays within reach.
    const fs::path drive = drive_ / "drive";
    fs::create_directory(drive);
    // The ordinary user has to pass through the scratch folder. Were that closed to others, the
    // refusal would come from there and not from what the case prepared.
    fs::permissions(drive_.Path(), fs::perms::all);
    GetParam().Prepare(drive);
    std::vector<std::string> args;
    // Each argument is copied, since the parameter is const. front() needs a character, so no row
    // may hold an empty argument.
    for (std::string arg : GetParam().Args) {
        if (arg.front() == '@')
            arg.replace(0, 1, drive.string());
        args.push_back(arg);
    }
    std::optional<std::string> before;
    std::error_code ignored;
    // With an error_code the question is answered with false instead of an exception. `before`
    // then stays empty and the comparison of the contents is left out.
    if (fs::is_regular_file(drive / "MSDOS.SYS", ignored))
        before = ReadBytes(drive / "MSDOS.SYS");
    // The build may lie where an ordinary user cannot reach (under /root):
    // that user runs a copy of the program from the scratch folder.
    const fs::path program = drive_ / "quorbin";
    // The copy gets mode 755, because an ordinary user who does not own it can only start it
    // through the bits for others.
    fs::copy_file(QUORBIN_BINARY, program);
    fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    TProgramRun run;
    {
        // The user lasts to the end of this block, so the program alone runs inside its lifetime,
        // while the checks and the permission changes below come after its destructor. `run` is
        // declared outside to outlive it.
        std::optional<TOrdinaryUser> user;
        if (GetParam().AsUser)
            user.emplace();
        run = RunProgram(args, program);
    }
    std::string says = GetParam().Says;
    // Only the first "@" is replaced, and each message must have one: without it find gives npos
    // and replace throws.
    says.replace(says.find('@'), 1, drive.string());
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Out, "");
    // The whole text is compared, so a failure of the file prints one line only, without the
    // pointer to the help that a usage error adds. For the first case it is "quorbin: Unable to
    // read ", the path, ": " and the system's text for EACCES.
    EXPECT_EQ(run.Err,
              "quorbin: " + says + std::generic_category().message(GetParam().Errno) + "\n");
    // Opens the folder again, so that the checks below can look inside and the scratch folder can
    // be removed.
    fs::permissions(drive, fs::perms::all);
    if (before) {
        fs::permissions(drive / "MSDOS.SYS", fs::perms::owner_all, fs::perm_options::add);
        EXPECT_EQ(ReadBytes(drive / "MSDOS.SYS"), *before);
    }
    // A save that fails may not leave either copy behind, and --show has none to make.
    EXPECT_FALSE(fs::exists(drive / "MSDOS.INI"));
    EXPECT_FALSE(fs::exists(drive / "MSDOS.BAK"));
}

// Nobody has the read bit here, not even the owner, while the folder itself can still be entered:
// the refusal must name the file.
void SystemFileNobodyMayRead(const fs::path& drive) {
    WriteBytes(drive / "MSDOS.SYS", Windows98SystemFile());
    fs::permissions(drive / "MSDOS.SYS", fs::perms::owner_write);
}
// Others may enter the folder and read the file, so the program gets through its read and is
// refused only when it writes.
void FolderNobodyMayWrite(const fs::path& drive) {
    WriteBytes(drive / "MSDOS.SYS", Windows98SystemFile());
    fs::permissions(drive / "MSDOS.SYS",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    fs::permissions(drive, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
}
// The file keeps its ordinary permissions, but others cannot enter the folder, so the message
// names the folder and not MSDOS.SYS.
void FolderNobodyMayEnter(const fs::path& drive) {
    WriteBytes(drive / "MSDOS.SYS", Windows98SystemFile());
    fs::permissions(drive, fs::perms::owner_all);
}

// --set reads before it writes, so an unreadable file or a closed folder gives it the same words
// as --show. Only the folder that can be read but not written brings out the message about
// writing.
INSTANTIATE_TEST_SUITE_P(Cases, SettingsCommandFileFailure,
                         ::testing::Values(TFileFailure{"ShowAFileNobodyMayRead",
                                                        {"--show", "@"},
                                                        SystemFileNobodyMayRead,
                                                        true,
                                                        "Unable to read @/MSDOS.SYS: ",
                                                        EACCES},
                                           TFileFailure{"SetAFileNobodyMayRead",
                                                        {"--set", "Logo=0", "@"},
                                                        SystemFileNobodyMayRead,
                                                        true,
                                                        "Unable to read @/MSDOS.SYS: ",
                                                        EACCES},
                                           TFileFailure{"SetInAFolderNobodyMayWrite",
                                                        {"--set", "Logo=0", "@"},
                                                        FolderNobodyMayWrite,
                                                        true,
                                                        "Unable to write to @/MSDOS.SYS: ",
                                                        EACCES},
                                           TFileFailure{"ShowAFolderNobodyMayEnter",
                                                        {"--show", "@"},
                                                        FolderNobodyMayEnter,
                                                        true,
                                                        "'@' cannot be read: ",
                                                        EACCES},
                                           TFileFailure{"SetAFolderNobodyMayEnter",
                                                        {"--set", "Logo=0", "@"},
                                                        FolderNobodyMayEnter,
                                                        true,
                                                        "'@' cannot be read: ",
                                                        EACCES}),
                         [](const auto& info) { return std::string(info.param.Name); });

struct TRefusal {
    const char* Name;
    std::vector<std::string> Args; // "@" stands for the drive folder
    // A part of the first line of the error output, not the whole of it.
    const char* Says;
    friend void PrintTo(const TRefusal& c, std::ostream* out) { *out << c.Name; }
};

class SettingsCommandRefusal : public SettingsCommand,
                               public ::testing::WithParamInterface<TRefusal> {};

TEST_P(SettingsCommandRefusal, IsAUsageErrorThatSaysWhyAndWritesNothing) {
    // Made for every case although only FolderWithoutSystemFile uses it, as the target "@/empty".
    fs::create_directory(drive_ / "empty");
    std::vector<std::string> args;
    for (std::string arg : GetParam().Args) {
        if (arg.front() == '@')
            arg.replace(0, 1, drive_.Path().string());
        args.push_back(arg);
    }
    const TProgramRun run = RunProgram(args);
    // Has to go before ExpectUntouched, which accepts no name but MSDOS.SYS. fs::remove throws on
    // a folder that is not empty, so it also shows that the program wrote nothing into this one.
    fs::remove(drive_ / "empty");

    // Status 2 is a wrong command line; a file that cannot be read or written gives 1.
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(run.Out, "");
    // One line says what is wrong; the usual second line points to the help.
    const std::size_t firstBreak = run.Err.find('\n');
    // The test must stop here without a line break: npos + 1 wraps to 0, and the last comparison
    // would then look at the whole output instead of its second line.
    ASSERT_NE(firstBreak, std::string::npos) << run.Err;
    const std::string said = run.Err.substr(0, firstBreak);
    // rfind from position 0 can only match at the very start, which makes it a test for a prefix.
    EXPECT_EQ(said.rfind("quorbin: ", 0), 0u) << run.Err;
    EXPECT_NE(said.find(GetParam().Says), std::string::npos) << run.Err;
    EXPECT_EQ(run.Err.substr(firstBreak + 1), "Try 'quorbin --help' for more information.\n");
    ExpectUntouched();
}

// GoodThenBad shows that all settings are checked before anything is written: Logo=0 is valid, yet
// Bogus=1 keeps it out of the file. WinVer stands in the file but is not a key --set knows. A key
// is not trimmed, so "Logo " is unknown, while case is ignored and the message for "logo=2" says
// Logo. NumberTheReaderRefuses is the smallest signed 32-bit number, refused although it would
// fit.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsCommandRefusal,
    ::testing::Values(
        TRefusal{"UnknownKey", {"--set", "WinVer=4.10.2222", "@"}, "unknown key 'WinVer'"},
        TRefusal{"KeyWithBlanks", {"--set", "Logo =0", "@"}, "unknown key 'Logo '"},
        TRefusal{"BadFlag", {"--set", "logo=2", "@"}, "bad value '2' for Logo: it takes 0 or 1"},
        TRefusal{"FlagInWords", {"--set", "Logo=off", "@"}, "bad value 'off' for Logo"},
        TRefusal{"NumberTheReaderRefuses",
                 {"--set", "BootDelay=-2147483648", "@"},
                 "bad value '-2147483648' for BootDelay"},
        TRefusal{"AutoScanOutOfRange",
                 {"--set", "AutoScan=3", "@"},
                 "for AutoScan: it takes a whole number from 0 to 2"},
        TRefusal{"EmptyValue", {"--set", "BootMenuDefault=", "@"}, "bad value ''"},
        TRefusal{
            "GoodThenBad", {"--set", "Logo=0", "--set", "Bogus=1", "@"}, "unknown key 'Bogus'"},
        TRefusal{"NoEqualsSign", {"--set", "Logo", "@"}, "--set takes Key=Value"},
        TRefusal{"SetWithoutSetting", {"--set"}, "--set needs Key=Value"},
        TRefusal{"SetWithoutTarget", {"--set", "Logo=0"}, "--set needs a TARGET"},
        TRefusal{"ShowWithoutTarget", {"--show"}, "--show needs a TARGET"},
        TRefusal{"ShowAndSet", {"--show", "--set", "Logo=0", "@"}, "cannot be given together"},
        TRefusal{"TwoTargets", {"--show", "@", "@"}, "one too many"},
        TRefusal{"FolderWithoutSystemFile", {"--set", "Logo=0", "@/empty"}, "holds no MSDOS.SYS"}),
    [](const auto& info) { return std::string(info.param.Name); });

// The same on the boot volume of a disk image: a FAT16 partition behind a
// partition table, read and written without mounting it.
class SettingsCommandOnImage : public ::testing::Test {
protected:
    static constexpr std::uint64_t kStart = 63;
    static constexpr std::uint64_t kSectors = 32 * 1024 * 1024 / kSector;

    void SetUp() override {
        // Each step builds on the one before: the file at its full size, the partition table, the
        // FAT16 volume, then the system file inside it. The size counts the sectors ahead of the
        // partition too, so the volume ends exactly where the image does. In the table 0x80 marks
        // the partition active and 0x06 is the type of FAT16.
        MakeEmptyImage(image_, (kStart + kSectors) * kSector);
        WriteTable(image_, 0, {{0x80, 0x06, kStart, kSectors}});
        MakeFat(image_, kStart, kSectors, 16);
        PutFile(volume_, "MSDOS.SYS", original_);
    }

    // The order of these members matters: image_ is built from scratch_ and volume_ from image_,
    // and members are initialized in the order they are declared.
    TScratchFolder scratch_;
    const fs::path image_ = scratch_ / "win98.img";
    const std::string volume_ = VolumeAt(image_, kStart);
    const std::string original_ = Windows98SystemFile();
};

TEST_F(SettingsCommandOnImage, ShowPrintsTheSettingsAndChangesNoByteOfTheImage) {
    const std::string before = ReadBytes(image_);
    const TProgramRun run = RunProgram({"--show", image_.string()});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out, kWindows98Shown);
    // EXPECT_TRUE on the comparison instead of EXPECT_EQ, which would print both images, more than
    // 32 MiB each, when they differ.
    EXPECT_TRUE(ReadBytes(image_) == before) << "the image changed";
}

TEST_F(SettingsCommandOnImage, SetWritesTheKeysWithBothCopiesAndTheProtectionInsideTheImage) {
    const TProgramRun run = RunProgram({"--set", "Logo=0", "--set", "autoscan=2", image_.string()});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Err, "");

    // AutoScan has a line already and changes in place, while Logo has none and is added after
    // WinVer, just as on a folder.
    std::string expected = Replaced(original_, "AutoScan=1", "AutoScan=2");
    expected = Replaced(expected, "WinVer=4.10.2222\r\n", "WinVer=4.10.2222\r\nLogo=0\r\n");
    EXPECT_EQ(GetFile(volume_, "MSDOS.SYS"), expected);
    EXPECT_EQ(GetFile(volume_, "MSDOS.BAK"), original_);
    EXPECT_EQ(GetFile(volume_, "MSDOS.INI"), original_);
    // The letters stand for archive, system, hidden and read-only, the same set as 0x27 on a
    // folder.
    EXPECT_EQ(AttributesOf(volume_, "MSDOS.SYS"), "ASHR");
    std::vector<std::string> names = RootNames(volume_);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"MSDOS.BAK", "MSDOS.INI", "MSDOS.SYS"}));
    // An empty answer is the pass: the save must leave the FAT volume itself consistent, not just
    // the three files readable.
    EXPECT_EQ(CheckVolume(image_, kStart, kSectors), "");
}

// As on a folder: the second waits for the first, and both keys are kept.
TEST_F(SettingsCommandOnImage, TwoSetsAtOnceBothSucceedAndKeepBothKeys) {
    constexpr int kRounds = 25;
    // The prepared image is kept in memory, so each round can start from the same bytes, without
    // the two keys, and need not build the disk again.
    const std::string fresh = ReadBytes(image_);
    for (int round = 0; round < kRounds; ++round) {
        WriteBytes(image_, fresh);
        TProgramRun logo, delay;
        std::thread first([&] { logo = RunProgram({"--set", "Logo=0", image_.string()}); });
        std::thread second([&] { delay = RunProgram({"--set", "BootDelay=5", image_.string()}); });
        first.join();
        second.join();
        ASSERT_EQ(logo.Status, 0) << logo.Err;
        ASSERT_EQ(delay.Status, 0) << delay.Err;
        const std::string saved = GetFile(volume_, "MSDOS.SYS");
        ASSERT_NE(saved.find("\r\nLogo=0\r\n"), std::string::npos) << "round " << round;
        ASSERT_NE(saved.find("\r\nBootDelay=5\r\n"), std::string::npos) << "round " << round;
        ASSERT_EQ(AttributesOf(volume_, "MSDOS.SYS"), "ASHR") << "round " << round;
    }
}

TEST_F(SettingsCommandOnImage, AWrongValueWritesNothingIntoTheImage) {
    // The whole image is compared and not just MSDOS.SYS, so a change to the FAT, the directory or
    // the partition table would show as well.
    const std::string before = ReadBytes(image_);
    const TProgramRun run = RunProgram({"--set", "BootMenuDefault=x", image_.string()});
    EXPECT_EQ(run.Status, 2);
    EXPECT_NE(run.Err.find("bad value 'x' for BootMenuDefault"), std::string::npos) << run.Err;
    EXPECT_TRUE(ReadBytes(image_) == before) << "the image changed";
}

} // namespace
} // namespace quorbin::test
