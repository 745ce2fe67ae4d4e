// One exit status per situation, the rule of the help: 0 done as asked; 2 a
// wrong command line, or one that names nothing to edit; 1 something found
// that could not be read or written, or was refused. Folders and images
// alike, every mode that takes a TARGET.
#include "disk_images.h"
#include "program_run.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace quorbin::test {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kStart = 63;
constexpr std::uint64_t kSectors = 32 * 1024 * 1024 / kSector;
constexpr std::uint64_t kReservedSectorsField = 14; // in the FAT boot sector, 16 bits

// A raw disk with one partition of `type`, a FAT16 volume in it holding the
// files given.
void MakeImage(const fs::path& image, std::uint8_t type,
               const std::vector<std::pair<const char*, std::string>>& files) {
    MakeEmptyImage(image, (kStart + kSectors) * kSector);
    WriteTable(image, 0, {{0x80, type, kStart, kSectors}});
    MakeFat(image, kStart, kSectors, 16);
    for (const auto& [name, bytes] : files)
        PutFile(VolumeAt(image, kStart), name, bytes);
}

// A cluster marked in use by the first FAT alone: the two copies differ and
// the cluster belongs to no file, damage a write must refuse.
void MarkALostCluster(const fs::path& image) {
    std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
    unsigned char reserved[2] = {};
    file.seekg(static_cast<std::streamoff>(kStart * kSector + kReservedSectorsField));
    file.read(reinterpret_cast<char*>(reserved), 2);
    const std::uint64_t firstFat = (kStart + reserved[0] + 256u * reserved[1]) * kSector;
    constexpr std::uint64_t kLostCluster = 1000;
    file.seekp(static_cast<std::streamoff>(firstFat + 2 * kLostCluster));
    file.write("\xFF\xFF", 2);
}

class ExitStatus : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        scratch_ = std::make_unique<TScratchFolder>();
        const TScratchFolder& s = *scratch_;
        const std::string system = Windows98SystemFile();
        fs::create_directory(s / "drive");
        WriteBytes(s / "drive" / "MSDOS.SYS", system);
        fs::create_directory(s / "empty");
        WriteBytes(s / "notes.txt", "neither MSDOS.SYS nor an image\n");
        fs::create_directory(s / "wide");
        WriteBytes(s / "wide" / "MSDOS.SYS", std::string("\xFF\xFE[\0O\0]\0\r\0\n\0", 12));
        fs::create_directory(s / "start copy is a folder");
        WriteBytes(s / "start copy is a folder" / "MSDOS.SYS", system);
        fs::create_directory(s / "start copy is a folder" / "MSDOS.BAK");
        MakeImage(s / "win98.img", 0x06, {{"MSDOS.SYS", system}, {"MSDOS.INI", system}});
        MakeImage(s / "no system file.img", 0x06, {{"IO.SYS", "boot"}});
        MakeImage(s / "linux.img", 0x83, {});
        MakeImage(s / "damaged.img", 0x06, {{"MSDOS.SYS", system}});
        MarkALostCluster(s / "damaged.img");
    }
    static void TearDownTestSuite() { scratch_.reset(); }
    static std::unique_ptr<TScratchFolder> scratch_;
};

std::unique_ptr<TScratchFolder> ExitStatus::scratch_;

struct TStatusCase {
    const char* Name;
    std::vector<std::string> Args; // "@" at the start stands for the scratch folder
    int Status;
    const char* Says; // a part of what standard error says
    friend void PrintTo(const TStatusCase& c, std::ostream* out) { *out << c.Name; }
};

class ExitStatusOf : public ExitStatus, public ::testing::WithParamInterface<TStatusCase> {};

TEST_P(ExitStatusOf, FollowsTheRule) {
    std::vector<std::string> args = GetParam().Args;
    for (std::string& arg : args)
        if (arg.starts_with("@"))
            arg.replace(0, 1, scratch_->Path().string());
    const TProgramRun run = RunProgram(args);
    EXPECT_EQ(run.Status, GetParam().Status) << run.Err;
    EXPECT_NE(run.Err.find(GetParam().Says), std::string::npos) << run.Err;
    EXPECT_EQ(ReadBytes(scratch_->Path() / "drive" / "MSDOS.SYS"), Windows98SystemFile());
}

INSTANTIATE_TEST_SUITE_P(
    Situations, ExitStatusOf,
    ::testing::Values(
        // Done exactly as asked.
        TStatusCase{"ShownFromAFolder", {"--show", "@/drive"}, 0, ""},
        TStatusCase{"ShownFromAnImage", {"--show", "@/win98.img"}, 0, ""},
        TStatusCase{"CopyShownFromAnImage", {"--show-copy", "MSDOS.INI", "@/win98.img"}, 0, ""},
        // A wrong command line.
        TStatusCase{"UnknownOption", {"--shw", "@/drive"}, 2, "unrecognized option '--shw'"},
        TStatusCase{"UnknownCopy",
                    {"--restore", "MSDOS.OLD", "@/drive"},
                    2,
                    "--restore takes MSDOS.INI or MSDOS.BAK, not 'MSDOS.OLD'"},
        TStatusCase{
            "RestoreWithoutTarget",
            {"--restore", "MSDOS.INI"},
            2,
            "--restore needs a TARGET: the drive folder, MSDOS.SYS itself, or a disk image"},
        TStatusCase{"PartitionOfAFolder",
                    {"--partition", "1", "--show", "@/drive"},
                    2,
                    "--partition goes with a disk image"},
        // Names nothing to edit: folders.
        TStatusCase{"NoSuchPath", {"--show", "@/nothing here"}, 2, "does not exist"},
        TStatusCase{
            "FolderWithoutSystemFile", {"--set", "Logo=0", "@/empty"}, 2, "holds no MSDOS.SYS"},
        TStatusCase{"NeitherSystemFileNorImage",
                    {"--show", "@/notes.txt"},
                    2,
                    "is neither the system file MSDOS.SYS nor a disk image"},
        TStatusCase{"Device", {"--show", "/dev/null"}, 2, "is neither a folder nor a file"},
        TStatusCase{"NoSuchCopyInAFolder",
                    {"--restore", "MSDOS.BAK", "@/drive"},
                    2,
                    "MSDOS.BAK: No such file or directory"},
        // Names nothing to edit: images.
        TStatusCase{"ImageWithoutSystemFile",
                    {"--show", "@/no system file.img"},
                    2,
                    "holds no MSDOS.SYS in any FAT volume"},
        TStatusCase{"ImageWithoutSystemFileSet",
                    {"--set", "Logo=0", "@/no system file.img"},
                    2,
                    "holds no MSDOS.SYS in any FAT volume"},
        TStatusCase{"NoSuchPartition",
                    {"--partition", "3", "--show", "@/win98.img"},
                    2,
                    "has no partition 3"},
        TStatusCase{"ImageWithoutFatPartition", {"--show", "@/linux.img"}, 2, "is not a FAT disk"},
        TStatusCase{"NoSuchCopyInAnImage",
                    {"--restore", "MSDOS.BAK", "@/win98.img"},
                    2,
                    "MSDOS.BAK in partition 1 of '"},
        // Found, but out of reach or refused.
        TStatusCase{"WideSystemFileSet", {"--set", "Logo=0", "@/wide"}, 1, "Unable to write to"},
        TStatusCase{"CopyThatCannotBeRead",
                    {"--restore", "MSDOS.BAK", "@/start copy is a folder"},
                    1,
                    "Unable to read"},
        TStatusCase{"DamagedImageSet", {"--set", "Logo=0", "@/damaged.img"}, 1, "is damaged"},
        TStatusCase{
            "DamagedImageRestore", {"--restore", "MSDOS.BAK", "@/damaged.img"}, 1, "is damaged"}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace quorbin::test
