// The store on a drive folder where a link stands in place of a name that it
// deletes, writes or marks, and on a folder that refuses new files: nothing
// outside the folder changes, and a change that cannot be made says why at
// once. The links are Unix links under Wine (see unix_side.h), which Wine
// shows to a Windows program as plain files.
#include "boot_store.h"
#include "linked_drive.h"
#include "open_file.h"
#include "test_files.h"
#include "unix_side.h"
#include "windows_drive.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <windows.h>

namespace quorbin::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLinkedLockFile = "the folder's lock file ~QBLOCK.TMP is a link to a file "
                                        "elsewhere, which a save does not follow";
// Far less than the wait for another save's lock, which is what an
// unwritable folder used to be taken for.
constexpr auto kAtOnce = std::chrono::seconds(2);

// A change of the files either stands or, when the folder's lock file is a
// link, is refused naming it.
void ExpectChange(const TLinkCase& linkCase, const TLinkedDrive& drive,
                  const std::function<void()>& change) {
    if (!linkCase.LocksTheDrive) {
        EXPECT_NO_THROW(change());
        return;
    }
    try {
        change();
        ADD_FAILURE() << "the change went ahead";
    } catch (const EBootFileError& error) {
        EXPECT_EQ(error.Detail(),
                  "Unable to write to " + drive.SystemFile().string() + ": " + kLinkedLockFile);
    }
}

class WindowsLinkedName : public ::testing::TestWithParam<TLinkCase> {};

TEST_P(WindowsLinkedName, ChangesNothingOutsideTheFolder) {
    const TLinkCase& linkCase = GetParam();
    TLinkedDrive drive(linkCase);
    TBootStore store(drive.Folder());

    TBootLoad load = store.Load(); // the window's start
    EXPECT_EQ(load.ReadProblem, std::nullopt);
    {
        SCOPED_TRACE("after the window's start");
        drive.ExpectOutsideUntouched();
    }
    load.Options.Logo = false;
    ExpectChange(linkCase, drive, [&] { store.SaveBootOptions(load.Options, load.Stamp); });
    {
        SCOPED_TRACE("after the window's save");
        drive.ExpectOutsideUntouched();
    }
    ExpectChange(linkCase, drive, [&] {
        store.SetOptionValues(std::vector<TProfileEntry>{{"BootDelay", "5"}});
    });
    {
        SCOPED_TRACE("after a setting of one key");
        drive.ExpectOutsideUntouched();
    }
    drive.ExpectLeftAtName();
    if (linkCase.LocksTheDrive) {
        EXPECT_EQ(ReadBytes(drive.SystemFile()), Windows98SystemFile());
    } else {
        EXPECT_FALSE(store.ReadOptions().Options.Logo);
        EXPECT_EQ(store.ReadOptions().Options.BootDelay, 5);
        EXPECT_EQ(AttributesOf(drive.SystemFile()), 0x27u);
    }
}

INSTANTIATE_TEST_SUITE_P(Wine, WindowsLinkedName, ::testing::ValuesIn(kLinkCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The file layer's own refusal, which the store's rests on: an open that
// must not follow a link fails on one, and marks go on no file through it.
TEST(WindowsLinkedFile, IsNeitherOpenedNorMarkedThroughTheLink) {
    const TLinkCase& linkCase = kLinkCases[4]; // the system file, to a protected file
    ASSERT_EQ(std::string(linkCase.LinkName), "MSDOS.SYS");
    TLinkedDrive drive(linkCase);
    TOpenFile file;
    TOpenOptions noLink;
    noLink.FollowLastLink = false;
    const std::error_code refused = file.Open(drive.SystemFile(), noLink);
    EXPECT_TRUE(refused);
    EXPECT_EQ(refused.message(), "the name is a link to a file elsewhere, which is not followed");
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(ReadFileAttributes(drive.SystemFile()), std::nullopt);
    EXPECT_FALSE(WriteFileAttributes(drive.SystemFile(), 0));
    EXPECT_EQ(ReadRegularFile(drive.SystemFile()).Bytes, drive.OutsideBytes()); // reading follows
    drive.ExpectOutsideUntouched();
}

// A lock file that is a link to nothing: Wine shows no file at the name but
// refuses to make one there, and a make that followed the link would put a
// file where it points.
TEST(WindowsLinkedFile, ALockFileLinkedToNothingIsRefusedAndMakesNothing) {
    const TLinkCase& linkCase = kLinkCases[1]; // the lock file, to a file only hidden
    ASSERT_TRUE(linkCase.LocksTheDrive);
    TLinkedDrive drive(linkCase);
    ASSERT_TRUE(::DeleteFileW(drive.Outside().c_str()));
    TBootStore store(drive.Folder());
    try {
        store.SetOptionValues(std::vector<TProfileEntry>{{"BootDelay", "5"}});
        ADD_FAILURE() << "the change went ahead";
    } catch (const EBootFileError& error) {
        EXPECT_EQ(error.Detail(),
                  "Unable to write to " + drive.SystemFile().string() + ": " + kLinkedLockFile);
    }
    EXPECT_EQ(AttributesOf(drive.Outside()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(ReadBytes(drive.SystemFile()), Windows98SystemFile());
}

TEST(WindowsUnwritableFolder, AChangeFailsAtOnceWithTheSystemsReason) {
    const fs::path folder = ScratchDrive() / "READONLY";
    RemoveFolderTree(folder);
    fs::create_directory(folder);
    const fs::path systemFile = folder / "MSDOS.SYS";
    WriteBytes(systemFile, Windows98SystemFile());
    {
        TUnwritableFolder unwritable(folder);
        if (!unwritable.Holds())
            GTEST_SKIP() << "this folder cannot be made to refuse new files";
        TBootStore store(folder);
        const std::string expected = "Unable to write to " + systemFile.string() + ": " +
                                     std::system_category().message(ERROR_ACCESS_DENIED);

        auto started = std::chrono::steady_clock::now();
        TBootLoad load = store.Load();
        EXPECT_LT(std::chrono::steady_clock::now() - started, kAtOnce) << "the start waited";
        load.Options.Logo = false;
        const std::vector<std::function<void()>> changes = {
            [&] { store.SaveBootOptions(load.Options, load.Stamp); },
            [&] {
                store.SetOptionValues(std::vector<TProfileEntry>{{"BootDelay", "5"}});
            }};
        for (const auto& change : changes) {
            started = std::chrono::steady_clock::now();
            try {
                change();
                ADD_FAILURE() << "the change went ahead";
            } catch (const EBootFileError& error) {
                EXPECT_EQ(error.Detail(), expected);
            }
            EXPECT_LT(std::chrono::steady_clock::now() - started, kAtOnce) << "the change waited";
        }
        EXPECT_EQ(ReadBytes(systemFile), Windows98SystemFile());
    }
    RemoveFolderTree(folder);
}

} // namespace
} // namespace quorbin::test
