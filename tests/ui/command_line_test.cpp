// The command line: what it asks for, and what the program does with a wrong
// one before any window opens or any file is touched.

#include "command_line.h"
#include "drive_choice.h"
#include "refusal.h"
#include "scratch_drive.h"

#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <tuple>

#include <sys/stat.h>

namespace quorbin::test {

namespace {

namespace fs = std::filesystem;

// GoogleTest makes a new fixture object for every test, so what one test writes into empty_ is not
// there for the next. drive_ holds a system file from the start and empty_ does not.
class CommandLineTest : public testing::Test {
protected:
    TScratchDrive drive_{Windows98SystemFile()};
    TScratchDrive empty_{std::nullopt};
};

TEST_F(CommandLineTest, AFolderOrItsSystemFileNamesTheDrive) {
    // Taken as a string because the parser receives plain argument text, not paths.
    const std::string folder = drive_.Folder().string();
    // A drive folder whose name starts with a dash, named from its parent.
    const fs::path odd = empty_.File("-odd");
    fs::create_directory(odd);
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before anything is parsed.
    std::ofstream(odd / "MSDOS.SYS") << Windows98SystemFile();
    // "-odd" and "-odd/MSDOS.SYS" are relative paths, so they name the folder only while its
    // parent is the current folder. This object has to outlive the comparisons in the loop for the
    // same reason.
    const TInFolder inParent(empty_.Folder());
    // The "--" ends the options; without it an argument starting with a dash would be read as an
    // option. A path to MSDOS.SYS itself must come out as the folder that holds it.
    const std::tuple<std::vector<std::string>, TCommandAction, fs::path> cases[] = {
        {{folder}, TCommandAction::Edit, drive_.Folder()},
        {{drive_.File("MSDOS.SYS").string()}, TCommandAction::Edit, drive_.Folder()},
        {{"--", folder}, TCommandAction::Edit, drive_.Folder()},
        {{"--", "-odd"}, TCommandAction::Edit, odd},
        {{"--show", "--", "-odd"}, TCommandAction::Show, odd},
        {{"--set", "Logo=0", "--", "-odd/MSDOS.SYS"}, TCommandAction::Set, odd},
    };
    for (const auto& [args, action, expected] : cases) {
        const TCommandLine parsed = ParseCommandLine(args);
        EXPECT_EQ(parsed.Action, action) << args.back() << ": " << parsed.Error;
        // Fatal, because the next line dereferences the optional.
        ASSERT_TRUE(parsed.Drive) << args.back();
        // Compares which folder the paths lead to, not their spelling, so a relative result still
        // matches the absolute path expected.
        EXPECT_TRUE(fs::equivalent(*parsed.Drive, expected)) << args.back();
    }
    EXPECT_FALSE(ParseCommandLine({}).Drive);
}

// The position does not matter: -h wins after a drive, and --version wins even before an option
// that would be an error by itself.
TEST_F(CommandLineTest, HelpAndVersionWinOverTheRest) {
    EXPECT_EQ(ParseCommandLine({"--help"}).Action, TCommandAction::Help);
    EXPECT_EQ(ParseCommandLine({drive_.Folder().string(), "-h"}).Action, TCommandAction::Help);
    EXPECT_EQ(ParseCommandLine({"--version", "--bogus"}).Action, TCommandAction::Version);
}

// Args may contain "@", which stands for the path of the empty scratch folder. The table cannot
// hold the path itself, as each test has its own folder.
struct TWrongCase {
    const char* Name;
    std::vector<std::string> Args;
    TCommandAction Action;
    // A fragment to look for in the error, so the paths and the wording around it are free to
    // differ.
    const char* Says;
    friend void PrintTo(const TWrongCase& c, std::ostream* out) { *out << c.Name; }
};

// CommandLineTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class WrongCommandLineTest : public CommandLineTest,
                             public testing::WithParamInterface<TWrongCase> {};

TEST_P(WrongCommandLineTest, IsRefusedWithAReason) {
    // Opening a pipe for reading normally blocks until a writer appears, so a parser that opened
    // it to look for a disk image would hang here. Its kind has to be found out first.
    const fs::path fifo = empty_.File("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::ofstream(empty_.File("notes.txt")) << "x";
    std::vector<std::string> args;
    // Copied because the parameter is const. Only the first "@" of an argument is replaced, and
    // the rest of it, such as "/pipe", is kept.
    for (std::string arg : GetParam().Args) {
        if (auto at = arg.find("@"); at != std::string::npos)
            arg.replace(at, 1, empty_.Folder().string());
        args.push_back(arg);
    }
    const TCommandLine parsed = ParseCommandLine(args);
    EXPECT_EQ(parsed.Action, GetParam().Action);
    // A refused line must not leave a drive behind that a caller could go on to use.
    EXPECT_FALSE(parsed.Drive);
    EXPECT_NE(parsed.Error.find(GetParam().Says), std::string::npos) << parsed.Error;
}

// Error stands for a line that is wrong in itself, such as an unknown option or a partition number
// of 0; Refused for a well-formed line whose drive cannot be used. PartitionOfAFolder shows an
// order of checks: for a folder without MSDOS.SYS that lack is reported, not the misplaced
// --partition. The names become test names through the lambda at the end, so they must be unique
// and free of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, WrongCommandLineTest,
    testing::Values(
        TWrongCase{"UnknownOption", {"--frobnicate"}, TCommandAction::Error, "unrecognized option"},
        TWrongCase{"QtOption", {"-platform", "xcb"}, TCommandAction::Error, "unrecognized option"},
        TWrongCase{"TwoDrives", {"@", "@"}, TCommandAction::Error, "one too many"},
        TWrongCase{"Missing", {"@/nothing-here"}, TCommandAction::Refused, "does not exist"},
        TWrongCase{
            "UnderAFile", {"@/notes.txt/MSDOS.SYS"}, TCommandAction::Refused, "does not exist"},
        TWrongCase{"Pipe", {"@/pipe"}, TCommandAction::Refused, "neither a folder nor a file"},
        TWrongCase{"OtherFile",
                   {"@/notes.txt"},
                   TCommandAction::Refused,
                   "neither the system file MSDOS.SYS nor a disk image"},
        TWrongCase{"PartitionOfAFolder",
                   {"--partition", "1", "@"},
                   TCommandAction::Refused,
                   "holds no MSDOS.SYS"},
        TWrongCase{"PartitionZero",
                   {"--partition=0", "@"},
                   TCommandAction::Error,
                   "a partition number from 1 to 128, not '0'"},
        TWrongCase{
            "PartitionNotANumber", {"--partition", "2a", "@"}, TCommandAction::Error, "not '2a'"},
        TWrongCase{"PartitionWithoutNumber",
                   {"@", "--partition"},
                   TCommandAction::Error,
                   "--partition needs a number"},
        TWrongCase{
            "FolderWithoutSystemFile", {"@"}, TCommandAction::Refused, "holds no MSDOS.SYS"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(CommandLineTest, AFileThatStartsLikeADiskImageIsOpenedAsOne) {
    // A boot sector's signature is all it takes here; whether a FAT volume
    // is inside is found when the image is opened.
    std::string sector(512, '\0');
    // The signature takes up the last two bytes of the 512-byte sector, at offsets 510 and 511.
    // The other bytes stay zero.
    sector[510] = '\x55';
    sector[511] = '\xAA';
    std::ofstream(empty_.File("win98.img"), std::ios::binary) << sector;
    const std::string image = empty_.File("win98.img").string();

    // An image fills Image and leaves Drive unset. Partition stays unset too, so a caller can tell
    // that no number was given.
    const TCommandLine plain = ParseCommandLine({image});
    EXPECT_EQ(plain.Action, TCommandAction::Edit);
    EXPECT_EQ(plain.Image, fs::path(image));
    EXPECT_FALSE(plain.Drive);
    EXPECT_FALSE(plain.Partition);

    const TCommandLine named = ParseCommandLine({"--partition=5", "--show", image});
    EXPECT_EQ(named.Action, TCommandAction::Show);
    EXPECT_EQ(named.Partition, 5);

    // This folder does hold MSDOS.SYS, so nothing is wrong with the drive and the misplaced option
    // itself is the error.
    const TCommandLine withFolder =
        ParseCommandLine({"--partition", "2", drive_.Folder().string()});
    EXPECT_EQ(withFolder.Action, TCommandAction::Error);
    EXPECT_NE(withFolder.Error.find("--partition goes with a disk image"), std::string::npos);
}

// The order is the given drive, then the current folder if it holds the system file, and only then
// the chooser. The lambda refers to picked and asked, so changing picked between calls changes the
// chooser's next answer, and asked shows whether it was called.
TEST_F(CommandLineTest, WithoutDriveTheCurrentFolderServesOnlyIfItHoldsTheSystemFile) {
    int asked = 0;
    std::optional<fs::path> picked;
    const TAskForFolder ask = [&] {
        ++asked;
        return picked;
    };
    // The given path wins although the current folder would serve as well.
    EXPECT_EQ(ChooseDriveFolder(fs::path("/given"), drive_.Folder(), ask).Folder,
              fs::path("/given"));
    EXPECT_EQ(ChooseDriveFolder(std::nullopt, drive_.Folder(), ask).Folder, drive_.Folder());
    // Checked after both calls: neither a given drive nor a usable current folder may bring up the
    // chooser.
    EXPECT_EQ(asked, 0);

    picked = drive_.Folder();
    EXPECT_EQ(ChooseDriveFolder(std::nullopt, empty_.Folder(), ask).Folder, drive_.Folder());
    EXPECT_EQ(asked, 1);

    picked = empty_.Folder(); // the home folder the chooser opens on, say
    // A picked folder gets the same check as the current one, and a failure gives a reason instead
    // of a folder.
    const TDriveTarget wrong = ChooseDriveFolder(std::nullopt, empty_.Folder(), ask);
    EXPECT_FALSE(wrong.Folder);
    EXPECT_NE(wrong.Refusal.find("holds no MSDOS.SYS"), std::string::npos) << wrong.Refusal;

    picked.reset(); // cancelled: nothing to say
    // Cancelling gives no folder either, so a caller has to look at the refusal text to tell it
    // from a wrong choice.
    const TDriveTarget cancelled = ChooseDriveFolder(std::nullopt, empty_.Folder(), ask);
    EXPECT_FALSE(cancelled.Folder);
    EXPECT_EQ(cancelled.Refusal, "");
}

TEST_F(CommandLineTest, ARefusalIsShownInABoxTitledQuorbinAndOnStandardError) {
    QString title, text;
    // Queued before the call below, which blocks in the box's own event loop; the timer fires
    // inside that loop. Without accept() the box would stay open and ReportRefusal would not
    // return. The ASSERT leaves only the lambda, not the test.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        box->accept();
    });
    testing::internal::CaptureStderr();
    char name[] = "quorbin";
    ReportRefusal("'/mnt/win98' holds no MSDOS.SYS", name);
    // Qt's offscreen platform may add lines of its own after ours.
    const std::string error = testing::internal::GetCapturedStderr();
    // A search backwards from position 0 can match only at the very start, so this tests that the
    // output begins with our line.
    EXPECT_EQ(error.rfind("quorbin: '/mnt/win98' holds no MSDOS.SYS\n", 0), 0u) << error;
    EXPECT_EQ(title, "Quorbin");
    EXPECT_EQ(text, "'/mnt/win98' holds no MSDOS.SYS");
}

// The program itself, run with no display at all: had it tried to open a
// window it would have failed in another way than the one expected.
struct TRunCase {
    const char* Name;
    std::vector<std::string> Args;
    int Status;
    const char* StdoutStart;
    const char* StderrHas;
    friend void PrintTo(const TRunCase& c, std::ostream* out) { *out << c.Name; }
};

// Uses the parameter interface for the same reason as WrongCommandLineTest, and gets both scratch
// folders from CommandLineTest.
class ProgramRunTest : public CommandLineTest, public testing::WithParamInterface<TRunCase> {};

TEST_P(ProgramRunTest, AnswersWithoutOpeningAWindowOrTouchingAFile) {
    QStringList args;
    for (std::string arg : GetParam().Args) {
        // Here "@" stands for the drive that holds a system file, unlike in WrongCommandLineTest,
        // and a lone "%" stands for the empty folder.
        if (auto at = arg.find("@"); at != std::string::npos)
            arg.replace(at, 1, drive_.Folder().string());
        if (arg == "%")
            arg = empty_.Folder().string();
        args << QString::fromStdString(arg);
    }
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child would otherwise inherit these from the test run, and with a display or an
    // offscreen platform set, an attempt to open a window could succeed unnoticed.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    program.setProcessEnvironment(env);
    // Running in the empty folder means that a file written to the current folder by mistake is
    // caught by the last check.
    program.setWorkingDirectory(QString::fromStdString(empty_.Folder().string()));
    program.start(QUORBIN_BINARY, args);
    // Fatal, because exit codes and output mean nothing while the program is still running after
    // ten seconds.
    ASSERT_TRUE(program.waitForFinished(10000));
    // The exit code below is only meaningful if the program ended normally and did not crash.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), GetParam().Status);
    EXPECT_TRUE(program.readAllStandardOutput().startsWith(GetParam().StdoutStart));
    // Kept in a variable because reading drains the channel; a second read for the failure message
    // would come back empty.
    const QByteArray error = program.readAllStandardError();
    EXPECT_TRUE(error.contains(GetParam().StderrHas)) << error.toStdString();
    // Neither a backup nor a changed system file may result, even in the cases that name a valid
    // drive.
    EXPECT_FALSE(drive_.Read("MSDOS.BAK"));
    EXPECT_EQ(drive_.Read("MSDOS.SYS"), Windows98SystemFile());
    EXPECT_TRUE(fs::is_empty(empty_.Folder()));
}

// The exit status is 0 for help and version, 2 for a malformed command line and 1 for a drive that
// cannot be used. UnknownOption names a valid drive and must still end with 2. The version line is
// joined from adjacent literals, so QUORBIN_VERSION has to be defined as a string literal.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramRunTest,
    testing::Values(
        TRunCase{"Help", {"--help"}, 0, "Usage: quorbin [DRIVE]\n", ""},
        TRunCase{"Version", {"@", "--version"}, 0, "quorbin " QUORBIN_VERSION "\n", ""},
        TRunCase{"UnknownOption",
                 {"--frobnicate", "@"},
                 2,
                 "",
                 "quorbin: unrecognized option '--frobnicate'\n"},
        TRunCase{"NoSuchDrive", {"@/nothing-here"}, 1, "", "/nothing-here' does not exist\n"},
        TRunCase{"FolderWithoutSystemFile",
                 {"%"},
                 1,
                 "",
                 "' holds no MSDOS.SYS: choose the root folder of the Windows drive\n"}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace quorbin::test
