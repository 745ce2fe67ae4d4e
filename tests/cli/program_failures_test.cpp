// What the program says when what was asked cannot be done for want of a
// display or of room for its answer: one plain line and exit status 1, never
// an abort, and nothing written to the drive.
#include "program_run.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace quorbin::test {
namespace {

namespace fs = std::filesystem;

// These tests run the real program against a scratch drive and check its exit status, its output
// and the drive afterwards. Marks in the argument, environment and message tables are replaced by
// the paths of the current test just before use, since those paths are not known when the tables
// are built. One group runs without a usable display, the other sends standard output to a full
// device.
class ProgramFailure : public ::testing::Test {
protected:
    void SetUp() override {
        WriteBytes(drive_ / "MSDOS.SYS", Windows98SystemFile());
        // The member only names this path. The folder has to be made here, so that "%" leads to a
        // real folder that merely lacks the system file.
        fs::create_directory(empty_);
    }
    // "@" stands for the drive folder, "%" for a folder without MSDOS.SYS,
    // "#" for a display that nothing answers at.
    std::string Placed(std::string text) const {
        // Only the first occurrence of each mark is replaced, one mark after another.
        // "DISPLAY=#:0" becomes the scratch path followed by "/no-display:0", and a text without
        // marks comes back unchanged.
        for (const auto& [mark, path] : {std::pair{'@', drive_.Path()}, std::pair{'%', empty_},
                                         std::pair{'#', scratch_ / "no-display"}})
            if (const std::size_t at = text.find(mark); at != std::string::npos)
                text.replace(at, 1, path.string());
        return text;
    }
    std::vector<std::string> Placed(const std::vector<std::string>& texts) const {
        std::vector<std::string> placed;
        for (const std::string& text : texts)
            placed.push_back(Placed(text));
        return placed;
    }
    // Checking the bytes alone would miss a start copy made beside them, so MSDOS.BAK must be
    // absent too.
    void ExpectDriveUntouched() const {
        EXPECT_EQ(ReadBytes(drive_ / "MSDOS.SYS"), Windows98SystemFile());
        EXPECT_FALSE(fs::exists(drive_ / "MSDOS.BAK"));
    }

    TScratchFolder drive_;
    TScratchFolder scratch_;
    // This is built from scratch_, so it must stay declared after it: members are initialised in
    // the order of their declaration.
    const fs::path empty_ = scratch_ / "empty";
};

struct TFailure {
    const char* Name;
    std::vector<std::string> Args;
    std::vector<std::string> Environment; // besides no display at all
    const char* Says;
    friend void PrintTo(const TFailure& c, std::ostream* out) { *out << c.Name; }
};

class WithoutDisplay : public ProgramFailure, public ::testing::WithParamInterface<TFailure> {};

TEST_P(WithoutDisplay, SaysSoInOneLineAndEndsWithStatusOne) {
    const TProgramRun run =
        RunProgram(Placed(GetParam().Args), QUORBIN_BINARY, Placed(GetParam().Environment));
    EXPECT_EQ(run.Status, 1) << run.Err;
    EXPECT_EQ(run.Out, "");
    // Only our line: none of Qt's about its plugins or reinstalling.
    EXPECT_EQ(run.Err.rfind("quorbin: ", 0), 0u) << run.Err;
    // The first line break must be the last character, which means exactly one line. Empty output
    // would pass this check, as both sides would then be npos, but the prefix check before it
    // rules that out.
    EXPECT_EQ(run.Err.find('\n'), run.Err.size() - 1) << run.Err;
    // The expected text goes through the same replacement as the arguments, so the message must
    // name the actual path or display.
    EXPECT_NE(run.Err.find(Placed(GetParam().Says)), std::string::npos) << run.Err;
    ExpectDriveUntouched();
}

constexpr const char* kNeedsDisplay = "the editor's window needs a display";

// The two refusal rows show that a folder without MSDOS.SYS is reported as such, and not as a
// display problem, even when no window could be opened anyway.
INSTANTIATE_TEST_SUITE_P(
    Cases, WithoutDisplay,
    ::testing::Values(
        TFailure{"NoneSet", {"@"}, {}, "no display is set (DISPLAY or WAYLAND_DISPLAY)"},
        TFailure{"NoneSetPointsToShowAndSet", {"@"}, {}, "'quorbin --show TARGET' prints"},
        TFailure{"NoDriveGiven", {}, {}, kNeedsDisplay},
        TFailure{"NobodyAtTheDisplay",
                 {"@"},
                 {"DISPLAY=#:0"},
                 "the display could not be opened (DISPLAY=#:0)"},
        TFailure{"PlatformWithoutItsDisplay",
                 {"@"},
                 {"QT_QPA_PLATFORM=xcb"},
                 "the display could not be opened (QT_QPA_PLATFORM=xcb)"},
        TFailure{"RefusalWithNoneSet", {"%"}, {}, "'%' holds no MSDOS.SYS"},
        TFailure{
            "RefusalWithNobodyAtTheDisplay", {"%"}, {"DISPLAY=#:0"}, "'%' holds no MSDOS.SYS"}),
    [](const auto& info) { return std::string(info.param.Name); });

struct TFullOutput {
    const char* Name;
    std::vector<std::string> Args;
    const char* Says;
    friend void PrintTo(const TFullOutput& c, std::ostream* out) { *out << c.Name; }
};

class OnAFullDevice : public ProgramFailure, public ::testing::WithParamInterface<TFullOutput> {};

// On Linux every write to /dev/full fails with "No space left on device". Standard error is still
// captured, so the message can be compared in full, and the test is skipped where the device does
// not exist.
TEST_P(OnAFullDevice, AnAnswerThatCannotBeWrittenIsAFailureThatSaysWhy) {
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    const TProgramRun run = RunProgram(Placed(GetParam().Args), QUORBIN_BINARY, {}, "/dev/full");
    EXPECT_EQ(run.Status, 1) << run.Err;
    EXPECT_EQ(run.Err, std::string("quorbin: ") + GetParam().Says + "\n");
    ExpectDriveUntouched();
}

// Help and version pass on the system's reason, while showing settings has a message of its own.
// These texts are compared whole and without replacing marks, so they must match exactly.
INSTANTIATE_TEST_SUITE_P(
    Cases, OnAFullDevice,
    ::testing::Values(TFullOutput{"Help", {"--help"}, "write error: No space left on device"},
                      TFullOutput{"Version", {"--version"}, "write error: No space left on device"},
                      TFullOutput{
                          "Show", {"--show", "@"}, "the settings could not be written out"}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace quorbin::test
