// quorbin --restore and --show-copy, run as a user runs them: a save undone
// on a folder and inside images, a qcow2 one as an ordinary user (no root,
// no mount), and each copy printed byte for byte.
#include "disk_images.h"
#include "ordinary_user.h"
#include "program_run.h"
#include "test_files.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace quorbin::test {
namespace {

namespace fs = std::filesystem;

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

const std::string kOriginal = Windows98SystemFile();
const std::string kLogoOff =
    Replaced(kOriginal, "WinVer=4.10.2222\r\n", "WinVer=4.10.2222\r\nLogo=0\r\n");

TEST(CopyCommand, RestoringTheSaveCopyUndoesASetAndASecondRestoreRedoesIt) {
    TScratchFolder drive;
    WriteBytes(drive / "MSDOS.SYS", kOriginal);
    ASSERT_EQ(RunProgram({"--set", "Logo=0", drive.Path().string()}).Status, 0);
    ASSERT_EQ(ReadBytes(drive / "MSDOS.SYS"), kLogoOff);

    const TProgramRun undo = RunProgram({"--restore", "msdos.ini", drive.Path().string()});
    EXPECT_EQ(undo.Status, 0) << undo.Err;
    EXPECT_EQ(undo.Out, "");
    EXPECT_EQ(undo.Err, "");
    EXPECT_EQ(ReadBytes(drive / "MSDOS.SYS"), kOriginal);
    EXPECT_EQ(ReadBytes(drive / "MSDOS.INI"), kLogoOff);

    const TProgramRun redo = RunProgram({"--restore=MSDOS.INI", (drive / "MSDOS.SYS").string()});
    EXPECT_EQ(redo.Status, 0) << redo.Err;
    EXPECT_EQ(ReadBytes(drive / "MSDOS.SYS"), kLogoOff);
    EXPECT_EQ(ReadBytes(drive / "MSDOS.INI"), kOriginal);
}

TEST(CopyCommand, ShowCopyPrintsEachCopyByteForByte) {
    TScratchFolder drive;
    // A copy in UTF-16 is the file as it was: printed as it is.
    const std::string wide("\xFF\xFE[\0O\0]\0\r\0\n\0", 12);
    WriteBytes(drive / "MSDOS.SYS", kOriginal);
    WriteBytes(drive / "MSDOS.INI", kLogoOff);
    WriteBytes(drive / "MSDOS.BAK", wide);
    for (const auto& [name, bytes] :
         {std::pair{"MSDOS.INI", kLogoOff}, std::pair{"msdos.bak", wide}}) {
        const TProgramRun shown = RunProgram({"--show-copy", name, drive.Path().string()});
        EXPECT_EQ(shown.Status, 0) << shown.Err;
        EXPECT_TRUE(shown.Out == bytes) << name;
        EXPECT_EQ(shown.Err, "");
    }
    const TProgramRun full = RunProgram({"--show-copy", "MSDOS.INI", drive.Path().string()},
                                        QUORBIN_BINARY, {}, "/dev/full");
    EXPECT_EQ(full.Status, 1);
    EXPECT_EQ(full.Err, "quorbin: the copy could not be written out\n");
    EXPECT_EQ(ReadBytes(drive / "MSDOS.SYS"), kOriginal);
}

constexpr std::uint64_t kStart = 63;
constexpr std::uint64_t kSectors = 32 * 1024 * 1024 / kSector;

fs::path MakeRawImage(const fs::path& folder) {
    const fs::path raw = folder / "win98.img";
    MakeEmptyImage(raw, (kStart + kSectors) * kSector);
    WriteTable(raw, 0, {{0x80, 0x06, kStart, kSectors}});
    MakeFat(raw, kStart, kSectors, 16);
    PutFile(VolumeAt(raw, kStart), "MSDOS.SYS", kOriginal);
    return raw;
}

bool HaveQemu() {
    return !FindTool("qemu-img").empty() && !FindTool("qemu-storage-daemon").empty() &&
           ::access("/dev/fuse", R_OK | W_OK) == 0;
}

// What an image of any format holds, read back by QEMU's and mtools' own
// tools: the system file, its save copy and its attributes, and whether the
// volume is sound.
struct TInside {
    std::string System;
    std::string SaveCopy;
    std::string Attributes;
    std::string Damage;
};

TInside Inside(const fs::path& image, const fs::path& scratch) {
    const fs::path raw = scratch / "read back.img";
    Tool("qemu-img", {"convert", "-O", "raw", image.string(), raw.string()});
    const std::string volume = VolumeAt(raw, kStart);
    const std::vector<std::string> names = RootNames(volume);
    const bool saved = std::find(names.begin(), names.end(), "MSDOS.INI") != names.end();
    TInside inside{GetFile(volume, "MSDOS.SYS"), saved ? GetFile(volume, "MSDOS.INI") : "",
                   AttributesOf(volume, "MSDOS.SYS"), CheckVolume(raw, kStart, kSectors)};
    fs::remove(raw);
    return inside;
}

class ImageCopyCommand : public ::testing::TestWithParam<const char*> {};

// The undo of the README, as an ordinary user who owns the image: --set,
// then --restore MSDOS.INI puts the file back with its protection, and a
// second --restore goes forward again; nothing is mounted, nothing needs
// root.
TEST_P(ImageCopyCommand, AnOrdinaryUserUndoesASaveInsideTheImage) {
    const std::string format = GetParam();
    if (format != std::string("raw") && !HaveQemu())
        GTEST_SKIP() << "needs qemu-img, qemu-storage-daemon and FUSE";
    TScratchFolder scratch;
    fs::path image = MakeRawImage(scratch.Path());
    if (format != std::string("raw")) {
        const fs::path converted = scratch / ("win98." + format);
        Tool("qemu-img",
             {"convert", "-f", "raw", "-O", format, image.string(), converted.string()});
        image = converted;
    }
    std::vector<std::string> prefix;
    fs::path runs = QUORBIN_BINARY;
    if (::geteuid() == 0) {
        // Root writes whatever the permission bits say: the program runs as
        // an ordinary user, every id of it, who owns the image.
        const std::string setpriv = FindTool("setpriv");
        if (setpriv.empty())
            GTEST_SKIP() << "needs setpriv (util-linux) to run as another user";
        const fs::path program = scratch / "quorbin";
        fs::copy_file(QUORBIN_BINARY, program);
        fs::permissions(program,
                        fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
        ASSERT_EQ(::chown(image.c_str(), TOrdinaryUser::kNobody, TOrdinaryUser::kNobody), 0);
        prefix = {"--reuid=" + std::to_string(TOrdinaryUser::kNobody),
                  "--regid=" + std::to_string(TOrdinaryUser::kNobody), "--clear-groups",
                  program.string()};
        runs = setpriv;
    }
    auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), prefix.begin(), prefix.end());
        return RunProgram(args, runs);
    };
    const TProgramRun set = run({"--set", "Logo=0", image.string()});
    ASSERT_EQ(set.Status, 0) << set.Err;
    ASSERT_EQ(Inside(image, scratch.Path()).System, kLogoOff);

    const TProgramRun undo = run({"--restore", "MSDOS.INI", image.string()});
    EXPECT_EQ(undo.Status, 0) << undo.Err;
    TInside undone = Inside(image, scratch.Path());
    EXPECT_EQ(undone.System, kOriginal);
    EXPECT_EQ(undone.SaveCopy, kLogoOff);
    EXPECT_EQ(undone.Attributes, "ASHR");
    EXPECT_EQ(undone.Damage, "");
    const TProgramRun shown = run({"--show-copy", "MSDOS.INI", image.string()});
    EXPECT_EQ(shown.Status, 0) << shown.Err;
    EXPECT_TRUE(shown.Out == kLogoOff);

    const TProgramRun redo = run({"--restore", "MSDOS.INI", image.string()});
    EXPECT_EQ(redo.Status, 0) << redo.Err;
    TInside redone = Inside(image, scratch.Path());
    EXPECT_EQ(redone.System, kLogoOff);
    EXPECT_EQ(redone.SaveCopy, kOriginal);
    EXPECT_EQ(redone.Damage, "");
}

INSTANTIATE_TEST_SUITE_P(Formats, ImageCopyCommand, ::testing::Values("raw", "qcow2"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
} // namespace quorbin::test
