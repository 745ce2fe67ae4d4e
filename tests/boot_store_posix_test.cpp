// The system file store on Linux: DOS attributes in extended attributes,
// permission bits, symbolic links, devices, pipes and a full disk.
#include "boot_store_fixture.h"

#include "boot_store.h"
#include "file_services.h"
#include "ordinary_user.h"
#include "test_files.h"
#include "unwritable_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace quorbin {
namespace {

using test::BootStore;
using test::BootStoreOddFile;
using test::ReadBytes;
using test::TOddFile;
using test::TOrdinaryUser;
using test::TScratchFolder;
using test::TUnwritableFolder;
using test::Windows98SystemFile;
using test::WriteBytes;

namespace fs = std::filesystem;
using namespace std::string_literals;

// The DOS attributes as the extended attribute holds them, read without our own code.
std::optional<std::string> DosAttributeText(const fs::path& path) {
    // Room for the short text form and for the 24 bytes of Samba's record used below. A longer
    // value makes getxattr fail, which reads here like no attribute.
    char text[64];
    ssize_t length = ::getxattr(path.c_str(), "user.DOSATTRIB", text, sizeof text);
    if (length < 0)
        return std::nullopt;
    // The length comes from the call, as the value has no terminator and may contain zero bytes.
    return std::string(text, static_cast<std::size_t>(length));
}

// Finds out by trying whether the filesystem takes user extended attributes, and removes the probe
// again so that it doesn't turn up in a later check of the folder's names.
bool FolderKeepsDosAttributes(const fs::path& folder) {
    fs::path probe = folder / "probe";
    WriteBytes(probe, "");
    bool kept = ::setxattr(probe.c_str(), "user.DOSATTRIB", "0x1", 3, 0) == 0;
    fs::remove(probe);
    return kept;
}

// Read-only kept as Wine keeps it, as a file nobody may write: a save takes
// the write permission away, the next load gives the owner's back, and every
// other permission bit stays.
TEST_F(BootStore, KeepsReadOnlyAsTheMissingWritePermission) {
    if (!FolderKeepsDosAttributes(drive.Path()))
        GTEST_SKIP() << "the temporary folder's filesystem keeps no user extended attributes";
    WriteBytes(SystemFile(), Windows98SystemFile());
    fs::permissions(SystemFile(), fs::perms::owner_read | fs::perms::group_read);
    EXPECT_EQ(ReadFileAttributes(SystemFile()), 0x01u); // as Wine marks a file read-only

    // Gives back the owner's write permission only. The group, which could only read, gets nothing
    // more.
    TBootOptions options = store.LoadBootOptions();
    EXPECT_EQ(fs::status(SystemFile()).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(ReadFileAttributes(SystemFile()), 0u);

    store.SaveBootOptions(options);
    EXPECT_EQ(fs::status(SystemFile()).permissions(),
              fs::perms::owner_read | fs::perms::group_read);
    // 0x27 is read-only 0x01, hidden 0x02, system 0x04 and archive 0x20 together.
    EXPECT_EQ(ReadFileAttributes(SystemFile()), 0x27u);
    store.LoadBootOptions();
    EXPECT_EQ(fs::status(SystemFile()).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// Samba's binary record (version 5, from Samba 4.17's encoder): a load and a
// save change its attribute word and nothing else of it.
TEST_F(BootStore, KeepsSambasRecordAndChangesOnlyItsAttributes) {
    if (!FolderKeepsDosAttributes(drive.Path()))
        GTEST_SKIP() << "the temporary folder's filesystem keeps no user extended attributes";
    // The s suffix keeps the zero bytes: it takes the literal's full length, where a conversion
    // from a plain literal would stop at the first zero. Only the byte between the two parts
    // varies.
    auto record = [](char attributes) {
        return "\x00\x00\x05\x00\x05\x00\x00\x00\x11\x00\x00\x00"s + attributes +
               "\x00\x00\x00\xF7\xE6\xD5\xC4\xB3\xA2\xD9\x01"s;
    };
    WriteBytes(SystemFile(), Windows98SystemFile());
    const std::string hiddenSystemArchive = record('\x26');
    ASSERT_EQ(::setxattr(SystemFile().c_str(), "user.DOSATTRIB", hiddenSystemArchive.data(),
                         hiddenSystemArchive.size(), 0),
              0);
    EXPECT_EQ(ReadFileAttributes(SystemFile()), 0x26u);
    TBootOptions options = store.LoadBootOptions();
    // All the bits of 0x26 are among those a load clears, so the attribute byte becomes 0. The
    // record itself stays, unlike the text form, which goes away when nothing is left.
    EXPECT_EQ(DosAttributeText(SystemFile()), record('\0'));
    store.SaveBootOptions(options);
    EXPECT_EQ(DosAttributeText(SystemFile()), record('\x27'));
}

TEST_F(BootStore, LoadClearsTheProtectionAndSaveSetsExactlyIt) {
    if (!FolderKeepsDosAttributes(drive.Path()))
        GTEST_SKIP() << "the temporary folder's filesystem keeps no user extended attributes";
    WriteBytes(SystemFile(), Windows98SystemFile());
    // 0x1a7 is 0x180 plus the four protection bits 0x27. A load takes off those four and must keep
    // the rest.
    ASSERT_EQ(::setxattr(SystemFile().c_str(), "user.DOSATTRIB", "0x1a7", 5, 0), 0);
    store.LoadBootOptions();
    EXPECT_EQ(DosAttributeText(SystemFile()),
              "0x180"); // only read-only, hidden, system, archive go

    ASSERT_EQ(::setxattr(SystemFile().c_str(), "user.DOSATTRIB", "0x27", 4, 0), 0);
    store.LoadBootOptions();
    EXPECT_EQ(DosAttributeText(SystemFile()), std::nullopt); // nothing left: no attribute at all

    // A bit outside the protection survives the load but not the save, which sets the attributes
    // to 0x27 instead of adding to what is there; adding would give 0x37.
    ASSERT_EQ(::setxattr(SystemFile().c_str(), "user.DOSATTRIB", "0x10", 4, 0), 0);
    store.SaveBootOptions(store.LoadBootOptions());
    EXPECT_EQ(DosAttributeText(SystemFile()), "0x27");
    EXPECT_EQ(ReadFileAttributes(SystemFile()), 0x27u);
}

TEST_F(BootStore, CopiesReplaceAPlantedLinkInsteadOfWritingThroughIt) {
    TScratchFolder elsewhere;
    const fs::path victim = elsewhere / "precious";
    WriteBytes(victim, "must stay");
    WriteBytes(SystemFile(), Windows98SystemFile());
    // Both copies are links to one file outside the drive. Opening either for writing would follow
    // the link and overwrite that file, so a copy has to take the link's place under its name.
    fs::create_symlink(victim, drive / "MSDOS.BAK");
    fs::create_symlink(victim, drive / "MSDOS.INI");

    // A load and a save together, so that both copies are made.
    store.SaveBootOptions(store.LoadBootOptions());

    EXPECT_EQ(ReadBytes(victim), "must stay");
    for (const char* copy : {"MSDOS.BAK", "MSDOS.INI"}) {
        EXPECT_FALSE(fs::is_symlink(drive / copy)) << copy;
        EXPECT_EQ(ReadBytes(drive / copy), Windows98SystemFile()) << copy;
    }
}

TEST_F(BootStore, ARegularFileTheUserCannotReadIsSaidSoAndNeverReplaced) {
    const std::string original = Windows98SystemFile();
    WriteBytes(SystemFile(), original);
    // The file can be written but not read, so a save that skipped the reading could still replace
    // it.
    fs::permissions(SystemFile(), fs::perms::owner_write | fs::perms::others_write);
    TBootOptions options = LoadDefaultBootOptions();
    options.BootMenu = true;
    {
        fs::permissions(drive.Path(), fs::perms::all); // the save writes into it
        // Root reads a file whatever its permission bits, so the check needs an ordinary user. The
        // block ends this object before the permissions are put back and the bytes compared.
        TOrdinaryUser user;
        TBootLoad load = store.Load();
        // The load doesn't throw: it returns the defaults and says in ReadProblem why they are not
        // the file's own values.
        EXPECT_EQ(load.Options, LoadDefaultBootOptions());
        EXPECT_EQ(load.ReadProblem, "Unable to read " + SystemFile().string() + ": " +
                                        std::generic_category().message(EACCES));
        // Both forms of the save must refuse, without a stamp and with the one that came from the
        // failed load.
        EXPECT_THROW(store.SaveBootOptions(options), EBootFileError);
        EXPECT_THROW(store.SaveBootOptions(options, load.Stamp), EBootFileError);
    }
    fs::permissions(SystemFile(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ReadBytes(SystemFile()), original);
    // A refused save leaves no copy behind either.
    EXPECT_FALSE(fs::exists(drive / "MSDOS.INI"));
}

// Reading the device to its end would never finish, and opening a pipe that has no writer would
// wait for one. The dangling link is there as a name but leads to nothing. None of them yields an
// [Options] section, hence false for LogoOff in each case. The lambdas capture nothing, so that
// they convert to the plain function pointer in TOddFile.
INSTANTIATE_TEST_SUITE_P(
    Posix, BootStoreOddFile,
    ::testing::Values(
        TOddFile{"endless device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
                 false},
        TOddFile{"pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, false},
        TOddFile{"dangling link", [](const fs::path& p) { fs::create_symlink("nowhere", p); },
                 false}));

TEST_F(BootStore, StartCopyIsLeftAloneWhenThereIsNothingToCopy) {
    WriteBytes(drive / "MSDOS.BAK", "the last good start copy");
    // Something stands under the system file's name, but it isn't a file whose bytes could be
    // copied. The earlier start copy is then the only good one, and must not be replaced by an
    // empty or endless one.
    fs::create_symlink("/dev/zero", SystemFile());
    store.LoadBootOptions();
    EXPECT_EQ(ReadBytes(drive / "MSDOS.BAK"), "the last good start copy");
}

TEST_F(BootStore, ASaveLeavesTheTemporaryFileThatALiveSaveHolds) {
    WriteBytes(SystemFile(), Windows98SystemFile());
    // Both names have the form of a save's temporary file, so only the lock tells the one in use
    // from the leftover.
    const fs::path held = drive / "~QB0C0DE.TMP", left = drive / "~QB0DEAD.TMP";
    WriteBytes(held, "being written");
    WriteBytes(left, "left by a killed save");
    int fd = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // A flock lock belongs to the open file, not to the process. The store meets it as it would
    // another program's lock, even though this same process holds it.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0); // as a running save holds its file
    store.SaveBootOptions(store.LoadBootOptions());
    ::close(fd);
    EXPECT_EQ(ReadBytes(held), "being written");
    // The file that nobody holds is cleared away by the save.
    EXPECT_FALSE(fs::exists(left));
}

// What one of two editors saving the same file at once saw.
struct TRoundsSeen {
    int FailedSaves = 0;
    int TornLoads = 0; // a record that neither editor saved
};

// Runs in each child process of the test below. It counts what goes wrong instead of asserting,
// because the expectations of a forked child don't reach the parent's results.
TRoundsSeen LoadAndSaveRounds(const TBootStore& store, int editor, int rounds) {
    TRoundsSeen seen;
    for (int round = 0; round < rounds; ++round) {
        TBootOptions options = store.LoadBootOptions();
        // Each editor saves its own mark in BootDelay and the same in
        // BootMenuDelay: a load that finds them apart read a torn file.
        if (options.BootDelay != options.BootMenuDelay)
            ++seen.TornLoads;
        // Marks tell editor and round apart as long as there are fewer than 100000 rounds: editor
        // 1 in round 299 saves 100299, editor 2 saves 200299.
        options.BootDelay = options.BootMenuDelay = editor * 100000 + round;
        try {
            store.SaveBootOptions(options);
        } catch (const EBootFileError&) {
            ++seen.FailedSaves;
        }
    }
    return seen;
}

TEST_F(BootStore, TwoEditorsSavingAtOnceBothSucceedEveryTime) {
    constexpr int kRounds = 300;
    WriteBytes(SystemFile(), Windows98SystemFile());
    TBootOptions first = store.LoadBootOptions();
    // The sample file has no delays, so they would load as 2 and 30, and the first round would
    // count that as a torn file. Equal values from the start prevent it.
    first.BootDelay = first.BootMenuDelay = 0;
    store.SaveBootOptions(first);
    std::vector<std::pair<pid_t, int>> children; // process, read end of its report
    for (int editor = 1; editor <= 2; ++editor) {
        int report[2];
        ASSERT_EQ(::pipe(report), 0);
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child reports through the pipe and leaves by _exit, which runs no destructors and so
        // doesn't clean up objects that the parent still uses. Its exit status tells whether the
        // report was sent in full.
        if (pid == 0) {
            ::close(report[0]);
            TRoundsSeen seen = LoadAndSaveRounds(store, editor, kRounds);
            bool sent = ::write(report[1], &seen, sizeof seen) == sizeof seen;
            ::_exit(sent ? 0 : 1);
        }
        ::close(report[1]);
        // The parent has closed its write end by now, so that a child that dies without a report
        // ends the read below instead of leaving it waiting.
        children.emplace_back(pid, report[0]);
    }
    for (auto [pid, report] : children) {
        // The -1 values make both counts fail if no report arrives.
        TRoundsSeen seen{-1, -1};
        EXPECT_EQ(::read(report, &seen, sizeof seen), static_cast<ssize_t>(sizeof seen));
        ::close(report);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(seen.FailedSaves, 0) << "of " << kRounds << " saves";
        EXPECT_EQ(seen.TornLoads, 0) << "of " << kRounds << " loads";
    }
    // Either editor may come last, but the last save of all is the final round of one of them:
    // 100299 or 200299.
    TBootOptions last = store.LoadBootOptions();
    EXPECT_TRUE(last.BootDelay == 100000 + kRounds - 1 || last.BootDelay == 200000 + kRounds - 1)
        << last.BootDelay;
    for (const auto& entry : fs::directory_iterator(drive.Path()))
        EXPECT_FALSE(IsTemporaryFileName(entry.path().filename().string())) << entry.path();
}

// A small tmpfs filled to the last byte: the save has no room for its new
// file, so it must fail and leave the old one as it was.
class BootStoreFullDisk : public ::testing::Test {
protected:
    // Mounting needs rights that an ordinary user often lacks, so the test is skipped without
    // them. TearDown runs after a skip too, and mounted tells it whether there is anything to
    // unmount.
    void SetUp() override {
        if (::mount("tmpfs", drive.Path().c_str(), "tmpfs", 0, "size=64k") != 0)
            GTEST_SKIP() << "mounting a tmpfs is not allowed here: " << std::strerror(errno);
        mounted = true;
    }
    void TearDown() override {
        if (mounted)
            ::umount(drive.Path().c_str());
    }
    // Unmounted in TearDown, which runs before the fixture's members are destroyed, so the scratch
    // folder is no longer a mount point by then.
    TScratchFolder drive;
    bool mounted = false;
};

TEST_F(BootStoreFullDisk, SaveFailsAndKeepsTheFileByteForByte) {
    const fs::path systemFile = drive / "MSDOS.SYS";
    const std::string original = Windows98SystemFile();
    WriteBytes(systemFile, original);
    TBootStore store(drive.Path());
    // Loaded while there is still room, so that the full disk meets only the save.
    TBootOptions options = store.LoadBootOptions();
    options.BootMenu = true;
    {
        std::ofstream filler(drive / "filler", std::ios::binary);
        const std::string block(4096, 'f');
        // Flushing after each block brings a lack of space to light at once. The loop ends when
        // the stream has failed, and the block around it closes the file.
        while (filler.write(block.data(), block.size()))
            filler.flush();
    }
    EXPECT_THROW(store.SaveBootOptions(options), EBootFileError);
    EXPECT_EQ(ReadBytes(systemFile), original);
    for (const auto& entry : fs::directory_iterator(drive.Path()))
        EXPECT_FALSE(IsTemporaryFileName(entry.path().filename().string())) << entry.path();

    // The same save works once there is room again, so the failure above came from the full disk
    // and not from the options.
    fs::remove(drive / "filler");
    store.SaveBootOptions(options);
    EXPECT_EQ(store.LoadBootOptions(), options);
}

TEST_F(BootStore, SettingValuesSetsExactlyTheProtection) {
    if (!FolderKeepsDosAttributes(drive.Path()))
        GTEST_SKIP() << "the temporary folder's filesystem keeps no user extended attributes";
    WriteBytes(SystemFile(), Windows98SystemFile());
    // Starts with a bit outside the protection, which must be gone afterwards: the result is 0x27,
    // not 0x37.
    ASSERT_EQ(::setxattr(SystemFile().c_str(), "user.DOSATTRIB", "0x10", 4, 0), 0);
    store.SetOptionValues(std::vector<TProfileEntry>{{"Logo", "0"}});
    EXPECT_EQ(DosAttributeText(SystemFile()), "0x27");
}

// A copy is a convenience file its user may edit or delete: whichever change
// makes it, it has the system file's permission bits and the owner's write
// permission, though the system file it copies is protected, read-only.
struct TCopyMaking {
    const char* Name;
    void (*Change)(const TBootStore& store);
    std::vector<const char*> Copies;
    friend void PrintTo(const TCopyMaking& c, std::ostream* out) { *out << c.Name; }
};

class BootStoreCopyPermissions : public BootStore,
                                 public ::testing::WithParamInterface<TCopyMaking> {};

TEST_P(BootStoreCopyPermissions, CopiesAreWritableByTheirOwner) {
    WriteBytes(SystemFile(), Windows98SystemFile());
    WriteBytes(drive / "MSDOS.INI", Windows98SystemFile());
    const fs::perms readOnly =
        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    fs::permissions(SystemFile(), readOnly);
    // Where the folder keeps DOS attributes, the file is protected as Windows
    // leaves it; elsewhere its permission bits alone make it read-only.
    (void)::setxattr(SystemFile().c_str(), "user.DOSATTRIB", "0x27", 4, 0);
    GetParam().Change(store);
    for (const char* copy : GetParam().Copies)
        EXPECT_EQ(fs::status(drive / copy).permissions(), readOnly | fs::perms::owner_write)
            << copy;
}

INSTANTIATE_TEST_SUITE_P(
    Changes, BootStoreCopyPermissions,
    ::testing::Values(
        TCopyMaking{"WindowsStartAndSave",
                    [](const TBootStore& store) { store.SaveBootOptions(store.LoadBootOptions()); },
                    {"MSDOS.BAK", "MSDOS.INI"}},
        TCopyMaking{"SettingOfValues",
                    [](const TBootStore& store) {
                        store.SetOptionValues(std::vector<TProfileEntry>{{"Logo", "0"}});
                    },
                    {"MSDOS.BAK", "MSDOS.INI"}},
        TCopyMaking{
            "PuttingACopyBack",
            [](const TBootStore& store) { EXPECT_FALSE(store.RestoreCopy(TStoreCopy::Save)); },
            {"MSDOS.INI"}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(BootStore, PuttingACopyBackSetsExactlyTheProtection) {
    if (!FolderKeepsDosAttributes(drive.Path()))
        GTEST_SKIP() << "the temporary folder's filesystem keeps no user extended attributes";
    WriteBytes(SystemFile(), Windows98SystemFile());
    WriteBytes(drive / "MSDOS.BAK", Windows98SystemFile());
    ASSERT_EQ(::setxattr(SystemFile().c_str(), "user.DOSATTRIB", "0x10", 4, 0), 0);
    EXPECT_FALSE(store.RestoreCopy(TStoreCopy::Start));
    EXPECT_EQ(DosAttributeText(SystemFile()), "0x27");
    EXPECT_EQ(ReadFileAttributes(SystemFile()), 0x27u);
}

// A save that fails on a file it could read: nothing of the file changes, not
// even the protection as the folder keeps it (the attribute record, and the
// permission bits, which the record's read-only need not match).
TEST_F(BootStore, AFailedSettingOfValuesLeavesTheFileAndItsProtectionAsTheyWere) {
    // Without extended attributes the test still runs, and checks the bytes, the permission bits
    // and the folder's names.
    const bool attributes = FolderKeepsDosAttributes(drive.Path());
    const std::string original = Windows98SystemFile();
    WriteBytes(SystemFile(), original);
    // The owner may write although the record set below says read-only. A failed save that worked
    // out one from the other would change the permission bits.
    fs::permissions(SystemFile(), fs::perms::owner_read | fs::perms::owner_write |
                                      fs::perms::group_read | fs::perms::others_read);
    if (attributes) {
        ASSERT_EQ(::setxattr(SystemFile().c_str(), "user.DOSATTRIB", "0x27", 4, 0), 0);
    }
    const fs::perms permissions = fs::status(SystemFile()).permissions();
    // The folder refuses new files while this object lives. Where that can't be arranged, the save
    // would succeed, so the test is skipped.
    TUnwritableFolder unwritable(drive.Path());
    if (!unwritable.Holds())
        GTEST_SKIP() << "this folder cannot be made to refuse new files";

    EXPECT_THROW(store.SetOptionValues(std::vector<TProfileEntry>{{"Logo", "0"}}), EBootFileError);
    EXPECT_EQ(ReadBytes(SystemFile()), original);
    EXPECT_EQ(fs::status(SystemFile()).permissions(), permissions);
    if (attributes) {
        EXPECT_EQ(DosAttributeText(SystemFile()), "0x27");
    }
    // Neither a copy nor a temporary file is left.
    EXPECT_EQ(FolderNames(), std::vector<std::string>{"MSDOS.SYS"});
}

// The system file as a second name of a protected file elsewhere: the drive's
// own files are read and replaced, and the other file keeps its bytes, its
// protection and its permission bits.
struct TLinkCase {
    const char* What;
    void (*Make)(const fs::path& elsewhere, const fs::path& systemFile);
};

void PrintTo(const TLinkCase& c, std::ostream* out) {
    *out << c.What;
}

// Joins the scratch drive of BootStore with a link case as the parameter, so that one test body
// covers both kinds of link.
class BootStoreLink : public BootStore, public ::testing::WithParamInterface<TLinkCase> {};

TEST_P(BootStoreLink, ChangesNothingOutsideTheDrive) {
    TScratchFolder outside;
    const fs::path elsewhere = outside / "protected";
    const std::string original = Windows98SystemFile();
    WriteBytes(elsewhere, original);
    const bool attributes = FolderKeepsDosAttributes(outside.Path());
    if (attributes) {
        ASSERT_EQ(::setxattr(elsewhere.c_str(), "user.DOSATTRIB", "0x27", 4, 0), 0);
    }
    // Read-only for everyone, and set last, since the file has to be written and given its
    // attribute first.
    fs::permissions(elsewhere,
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    GetParam().Make(elsewhere, SystemFile());

    // Goes through each way of changing the file: a load, which takes the protection off, a save
    // with its stamp, and a setting of single values. With a hard link both names share one inode,
    // so changing permissions or attributes in place would show in the other file.
    TBootLoad load = store.Load();
    load.Options.Logo = false;
    store.SaveBootOptions(load.Options, load.Stamp);
    store.SetOptionValues(std::vector<TProfileEntry>{{"BootDelay", "5"}});

    EXPECT_EQ(ReadBytes(elsewhere), original);
    EXPECT_EQ(fs::status(elsewhere).permissions(),
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    if (attributes) {
        EXPECT_EQ(DosAttributeText(elsewhere), "0x27");
        // The drive's own file carries the protection by itself now, no longer through the link.
        EXPECT_EQ(DosAttributeText(SystemFile()), "0x27");
    }
    EXPECT_FALSE(fs::is_symlink(SystemFile()));
    // Both changes are in the drive's file, so the setting of BootDelay kept the Logo that the
    // save before it wrote.
    EXPECT_FALSE(store.ReadOptions().Options.Logo);
    EXPECT_EQ(store.ReadOptions().Options.BootDelay, 5);
}

INSTANTIATE_TEST_SUITE_P(
    Posix, BootStoreLink,
    ::testing::Values(TLinkCase{"symbolic link",
                                [](const fs::path& elsewhere, const fs::path& systemFile) {
                                    fs::create_symlink(elsewhere, systemFile);
                                }},
                      TLinkCase{"hard link",
                                [](const fs::path& elsewhere, const fs::path& systemFile) {
                                    fs::create_hard_link(elsewhere, systemFile);
                                }}));

// A window's OK racing a setting of another key from another process: the
// window either saves with the other key kept or finds the file changed and
// asks; the other key is never lost, and neither is the window's.
TEST_F(BootStore, AWindowsSaveRacingASettingNeverLosesEitherKey) {
    constexpr int kRounds = 100;
    int asked = 0;
    for (int round = 1; round <= kRounds; ++round) {
        // Each round starts from the same bytes, so that no key can be left over from the round
        // before.
        WriteBytes(SystemFile(), Windows98SystemFile());
        // The stamp is taken before the fork, so whatever the child writes comes after it and can
        // be noticed by the save.
        TBootLoad load = store.Load();
        load.Options.BootMenuDelay = round;
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Nothing may be thrown out of this block, or the child would go on as a second copy
            // of the test program. A failure becomes exit status 1, which the parent checks.
            try {
                store.SetOptionValues(
                    std::vector<TProfileEntry>{{"BootDelay", std::to_string(round)}});
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        bool saved = true;
        try {
            // Two outcomes are right. If the child was first, the stamp no longer fits and the
            // save raises EBootFileChanged without writing. If the window was first, the child
            // then changes BootDelay alone and keeps the window's BootMenuDelay.
            store.SaveBootOptions(load.Options, load.Stamp);
        } catch (const EBootFileChanged&) {
            saved = false;
            ++asked;
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
        // Read only after the child has ended, when both writers are done.
        const TBootOptions found = store.ReadOptions().Options;
        ASSERT_EQ(found.BootDelay, round) << "the setting was lost in round " << round;
        // A window that was asked has saved nothing, so its value is expected only after a save
        // that went through.
        if (saved) {
            ASSERT_EQ(found.BootMenuDelay, round)
                << "the window's save was lost in round " << round;
        }
    }
    // Recorded, not checked: how often the child wins depends on timing.
    RecordProperty("WindowAsked", asked);
}

} // namespace
} // namespace quorbin
