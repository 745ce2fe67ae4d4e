// The command line's modes are the program alone: they load no part of Qt and
// work when the module of the editor's windows is not there; only a start
// that wants a window needs it, and says so when it is missing.
#include "program_run.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace quorbin::test {
namespace {

namespace fs = std::filesystem;

class ProgramAlone : public ::testing::Test {
protected:
    void SetUp() override {
        WriteBytes(drive_ / "MSDOS.SYS", Windows98SystemFile());
        fs::copy_file(QUORBIN_BINARY, program_);
    }

    TScratchFolder drive_;
    TScratchFolder folder_;
    const fs::path program_ = folder_ / "quorbin";
};

TEST(ProgramStart, LoadsNoPartOfQt) {
    // The dynamic loader lists what the program loads at its start, and
    // stops there.
    const TProgramRun run =
        RunProgram({"--version"}, QUORBIN_BINARY, {"LD_TRACE_LOADED_OBJECTS=1"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_NE(run.Out.find("libc.so"), std::string::npos) << run.Out;
    EXPECT_EQ(run.Out.find("Qt"), std::string::npos) << run.Out;
}

TEST_F(ProgramAlone, ShowsAndSetsWithoutTheWindowsModule) {
    const TProgramRun shown = RunProgram({"--show", drive_.Path().string()}, program_);
    EXPECT_EQ(shown.Status, 0) << shown.Err;
    EXPECT_EQ(shown.Out.rfind("BootMulti=1\nBootKeys=1\n", 0), 0u) << shown.Out;

    const TProgramRun set = RunProgram({"--set", "Logo=0", drive_.Path().string()}, program_);
    EXPECT_EQ(set.Status, 0) << set.Err;
    EXPECT_NE(ReadBytes(drive_ / "MSDOS.SYS").find("Logo=0\r\n"), std::string::npos);
}

TEST_F(ProgramAlone, AWindowWithoutTheModuleIsAFailureThatSaysWhy) {
    // With a platform to show the window on: without one the module is not
    // even looked for.
    const TProgramRun run =
        RunProgram({drive_.Path().string()}, program_, {"QT_QPA_PLATFORM=offscreen"});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Err.rfind("quorbin: cannot load the editor's windows: ", 0), 0u) << run.Err;
    EXPECT_NE(run.Err.find("quorbin-window.so"), std::string::npos) << run.Err;
    EXPECT_EQ(ReadBytes(drive_ / "MSDOS.SYS"), Windows98SystemFile());
}

} // namespace
} // namespace quorbin::test
