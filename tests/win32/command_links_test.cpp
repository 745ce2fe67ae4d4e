// quorbin.exe --set on a drive folder where a link stands in place of a name
// that a save deletes, writes or marks, and on a folder that refuses new
// files, as a script would run it: nothing outside the folder changes, and
// a save that cannot be made says why at once with status 1.
#include "linked_drive.h"
#include "program_run.h"
#include "test_files.h"
#include "unix_side.h"
#include "win32_text.h"
#include "windows_drive.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace quorbin::test {
namespace {

namespace fs = std::filesystem;

class CommandLineLinkedName : public ::testing::TestWithParam<TLinkCase> {};

TEST_P(CommandLineLinkedName, SetChangesNothingOutsideTheFolder) {
    const TLinkCase& linkCase = GetParam();
    TLinkedDrive drive(linkCase);
    const TProgramRun run = RunQuorbin(L"--set Logo=0 " + Widen(drive.Folder().string()));
    EXPECT_EQ(run.Out, "");
    if (linkCase.LocksTheDrive) {
        EXPECT_EQ(run.Status, 1u);
        EXPECT_EQ(run.Err, "quorbin: Unable to write to " + drive.SystemFile().string() +
                               ": the folder's lock file ~QBLOCK.TMP is a link to a file "
                               "elsewhere, which a save does not follow\n");
        EXPECT_EQ(ReadBytes(drive.SystemFile()), Windows98SystemFile());
    } else {
        EXPECT_EQ(run.Status, 0u) << run.Err;
        EXPECT_EQ(run.Err, "");
        EXPECT_NE(ReadBytes(drive.SystemFile()).find("Logo=0\r\n"), std::string::npos);
        EXPECT_EQ(AttributesOf(drive.SystemFile()), 0x27u);
    }
    drive.ExpectOutsideUntouched();
    drive.ExpectLeftAtName();
}

INSTANTIATE_TEST_SUITE_P(Wine, CommandLineLinkedName, ::testing::ValuesIn(kLinkCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The Linux program says at once that it may not write there; so does this
// one, where it used to wait for the lock of "another save".
TEST(CommandLineUnwritableFolder, SetFailsAtOnceWithTheSystemsReason) {
    const fs::path folder = ScratchDrive() / "READONLY";
    RemoveFolderTree(folder);
    fs::create_directory(folder);
    const fs::path systemFile = folder / "MSDOS.SYS";
    WriteBytes(systemFile, Windows98SystemFile());
    {
        TUnwritableFolder unwritable(folder);
        if (!unwritable.Holds())
            GTEST_SKIP() << "this folder cannot be made to refuse new files";
        const auto started = std::chrono::steady_clock::now();
        const TProgramRun run = RunQuorbin(L"--set Logo=0 " + Widen(folder.string()));
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(run.Status, 1u);
        EXPECT_EQ(run.Out, "");
        EXPECT_EQ(run.Err,
                  "quorbin: Unable to write to " + systemFile.string() + ": Access denied\n");
        // A run of the program under Wine takes well under a second; the
        // wait for another save's lock, 30.
        EXPECT_LT(took, std::chrono::seconds(3));
        EXPECT_EQ(ReadBytes(systemFile), Windows98SystemFile());
    }
    RemoveFolderTree(folder);
}

} // namespace
} // namespace quorbin::test
