// quorbin --partitions IMAGE on crafted images: the rows it lists, the one it
// marks, and that the marked one is the volume --show reads without
// --partition; refusals in the open's own words.
#include "disk_images.h"
#include "program_run.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorbin::test {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kFloppySectors = 2880;
// 32768 sectors hold at most 32768 clusters, well below the 65525 from which a volume counts as
// FAT32. The damaged case relies on this: clearing a field does not change what the cluster count
// says.
constexpr std::uint64_t kFat16Sectors = 16 * 1024 * 1024 / kSector;
// 81920 sectors leave room for more than 65525 clusters of one sector each, so a FAT32 volume of
// this size is valid. Much smaller and its cluster count would make it FAT16.
constexpr std::uint64_t kFat32Sectors = 40 * 1024 * 1024 / kSector;
constexpr std::uint64_t kFirst = 2048; // where the first partition starts

// Fields of the boot sector that the damaged cases break.
constexpr std::uint64_t kBytesPerSectorField = 11;
// A 16-bit count that is zero on FAT32 and nonzero on FAT12 and FAT16. Clearing it gives a FAT16
// volume the look of FAT32.
constexpr std::uint64_t kRootEntryCountField = 17;

// Each volume's system file names its partition in BootDelay, so that
// --show tells which volume it read.
std::string SystemFileOf(int partition) {
    // For partition 2 the text ends in "BootDelay=2"; an image without a table uses 0. Two volumes
    // given the same number could not be told apart in --show's output.
    return "[Options]\r\nBootGUI=1\r\nBootDelay=" + std::to_string(partition) + "\r\n";
}

// `sector` is where the volume starts in the disk, and MakeFat must already have run there.
void PutSystemFile(const fs::path& image, std::uint64_t sector, int partition) {
    PutFile(VolumeAt(image, sector), "MSDOS.SYS", SystemFileOf(partition));
}

void Label(const fs::path& image, std::uint64_t sector, const std::string& label) {
    // To mtools "::" is the drive that -i names, so "::DATA" sets the label of the volume at
    // `sector`.
    Tool("mlabel", {"-i", VolumeAt(image, sector), "::" + label});
}

void Overwrite(const fs::path& image, std::uint64_t at, const std::string& bytes) {
    // Opening for both reading and writing keeps the rest of the image; opening for writing alone
    // would truncate it.
    std::fstream out(image, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(at));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A fatal assertion needs a function returning void, and it leaves this function alone: the
    // caller goes on.
    ASSERT_TRUE(out.good());
}

// A raw image made in `raw`; the case's image is that one or a conversion.
using TMake = std::function<void(const fs::path& raw)>;

// The volume starts at sector 0, where a partitioned disk has its table. The listing then has one
// row with "-" for the number, and --show is not tried with --partition.
void Floppy(const fs::path& raw) {
    MakeEmptyImage(raw, kFloppySectors * kSector);
    MakeFat(raw, 0, kFloppySectors, 12);
    Label(raw, 0, "BOOTDISK");
    PutSystemFile(raw, 0, 0);
}

// FAT16 partition 1 with another file, FAT32 LBA partition 2 with the
// system file.
void Fat16AndFat32(const fs::path& raw) {
    // Sector 2048 + 32768 = 34816, directly behind the first partition.
    const std::uint64_t second = kFirst + kFat16Sectors;
    MakeEmptyImage(raw, (second + kFat32Sectors) * kSector);
    // Neither entry is active (0x00 in both), so what decides which partition is opened is the
    // system file, and that is in the second.
    WriteTable(raw, 0, {{0x00, 0x06, kFirst, kFat16Sectors}, {0x00, 0x0C, second, kFat32Sectors}});
    MakeFat(raw, kFirst, kFat16Sectors, 16);
    MakeFat(raw, second, kFat32Sectors, 32);
    PutFile(VolumeAt(raw, kFirst), "IO.SYS", "boot code");
    Label(raw, kFirst, "DATA");
    PutSystemFile(raw, second, 2);
    Label(raw, second, "WIN98");
}

// An extended partition 1 holding logical 5 (no system file) and logical 6
// (the system file), each after its own boot record.
void TwoLogicals(const fs::path& raw) {
    // A logical volume starts 63 sectors behind its own boot record. The record of number 5 is at
    // 2048, the start of the extended partition, so the volume is at 2111. The next record follows
    // that volume at 34879, and number 6 starts at 34942.
    const std::uint64_t fifth = kFirst + 63;
    const std::uint64_t sixthRecord = fifth + kFat16Sectors;
    const std::uint64_t sixth = sixthRecord + 63;
    // 34942 + 32768 - 2048 = 65662 sectors, from the first boot record to the end of number 6.
    // That is 32.06 MiB, shown as 32.1 MiB.
    const std::uint64_t extendedSectors = sixth + kFat16Sectors - kFirst;
    MakeEmptyImage(raw, (kFirst + extendedSectors) * kSector);
    WriteTable(raw, 0, {{0x00, 0x0F, kFirst, static_cast<std::uint32_t>(extendedSectors)}});
    // The two entries count from different places. The volume's start, 63, is relative to this
    // boot record; the link's start, 34879 - 2048 = 32831, is relative to the extended partition.
    // The link's length covers the next record's gap and its volume, 63 + 32768 sectors.
    WriteTable(
        raw, kFirst,
        {{0x00, 0x06, 63, kFat16Sectors},
         {0x00, 0x05, static_cast<std::uint32_t>(sixthRecord - kFirst), 63 + kFat16Sectors}});
    // The last record has no link entry, which ends the chain.
    WriteTable(raw, sixthRecord, {{0x00, 0x0E, 63, kFat16Sectors}});
    MakeFat(raw, fifth, kFat16Sectors, 16);
    MakeFat(raw, sixth, kFat16Sectors, 16);
    PutSystemFile(raw, sixth, 6);
}

// Both partitions hold the system file; the active second one is opened.
void ActiveSecond(const fs::path& raw) {
    const std::uint64_t second = kFirst + kFat16Sectors;
    MakeEmptyImage(raw, (second + kFat16Sectors) * kSector);
    // Just the second entry has the active flag 0x80. As both volumes hold the file, BootDelay
    // shows which was read: 2 is right, and 1 would mean that the first match won over the active
    // flag.
    WriteTable(raw, 0, {{0x00, 0x06, kFirst, kFat16Sectors}, {0x80, 0x06, second, kFat16Sectors}});
    MakeFat(raw, kFirst, kFat16Sectors, 16);
    MakeFat(raw, second, kFat16Sectors, 16);
    PutSystemFile(raw, kFirst, 1);
    PutSystemFile(raw, second, 2);
}

// NTFS, swap and a type without a name before the FAT16 LBA partition 4.
void OthersFirst(const fs::path& raw) {
    // Three partitions of 2048 sectors, 1 MiB each, come first, so the fourth starts at sector
    // 2048 + 6144 = 8192. They are never formatted, hence "none" in their FAT column.
    const std::uint64_t fourth = kFirst + 3 * 2048;
    MakeEmptyImage(raw, (fourth + kFat16Sectors) * kSector);
    WriteTable(raw, 0,
               {{0x00, 0x07, kFirst, 2048},
                {0x00, 0x82, kFirst + 2048, 2048},
                {0x00, 0x42, kFirst + 2 * 2048, 2048},
                {0x00, 0x0E, fourth, kFat16Sectors}});
    MakeFat(raw, fourth, kFat16Sectors, 16);
    PutSystemFile(raw, fourth, 4);
}

// Partition 1's boot sector is no FAT one, partition 2's fields disagree;
// partition 3, FAT12, holds the system file.
void DamagedBootSectors(const fs::path& raw) {
    const std::uint64_t second = kFirst + kFat16Sectors;
    const std::uint64_t third = second + kFat16Sectors;
    MakeEmptyImage(raw, (third + kFloppySectors) * kSector);
    WriteTable(raw, 0,
               {{0x00, 0x06, kFirst, kFat16Sectors},
                {0x00, 0x06, second, kFat16Sectors},
                {0x00, 0x01, third, kFloppySectors}});
    MakeFat(raw, kFirst, kFat16Sectors, 16);
    MakeFat(raw, second, kFat16Sectors, 16);
    MakeFat(raw, third, kFloppySectors, 12);
    // Files go in before the boot sectors are broken, since mtools needs a valid boot sector to
    // find its way in the volume. The copy in partition 1 must stay unread: BootDelay has to come
    // out as 3.
    PutSystemFile(raw, kFirst, 1);
    PutSystemFile(raw, third, 3);
    // Zero bytes per sector is possible in no FAT volume, so this one is listed as having no FAT
    // boot sector. The field lies at byte 2048 * 512 + 11 = 1048587 of the image.
    Overwrite(raw, kFirst * kSector + kBytesPerSectorField, std::string(2, '\0'));
    Overwrite(raw, second * kSector + kRootEntryCountField, std::string(2, '\0'));
}

// The same partitions with no system file anywhere.
void NoSystemFile(const fs::path& raw) {
    MakeEmptyImage(raw, (kFirst + kFat16Sectors) * kSector);
    // One active, formatted partition without files: being active does not get it opened, so the
    // expected table has no "*".
    WriteTable(raw, 0, {{0x80, 0x06, kFirst, kFat16Sectors}});
    MakeFat(raw, kFirst, kFat16Sectors, 16);
}

// One image with all that is expected of it. Table is compared byte for byte, column padding
// included, so a longer cell in one row shifts the columns in all of them.
struct TListingCase {
    const char* Name;
    TMake Make;
    const char* Format; // qemu-img's output format, or nullptr for the raw image
    std::vector<std::string> Options;
    std::string Table;
    std::optional<int> Marked; // the partition --show reads without --partition; 0: no table
    // An '@' stands for the image's path, which is known once the scratch folder exists.
    std::string Err;           // what standard error says, besides the table
    friend void PrintTo(const TListingCase& c, std::ostream* out) { *out << c.Name; }
};

// Shared by the raw case and the qcow2 one: the container must not show in the listing. It has to
// stand above kListingCases, which copies it during static initialization, and that runs in order
// of definition.
const std::string kFat16AndFat32Table =
    "OPEN  PART  TYPE            ACTIVE  SIZE      LABEL  MSDOS.SYS  FAT\n"
    "      1     0x06 FAT16B     no      16.0 MiB  DATA   no         FAT16\n"
    "*     2     0x0C FAT32 LBA  no      40.0 MiB  WIN98  yes        FAT32\n";

// Logical partitions count from 5 however few primary ones there are, so 5 follows 1. The extended
// partition is a container without a volume, hence its "-" cells.
const std::string kTwoLogicalsTable =
    "OPEN  PART  TYPE               ACTIVE  SIZE      LABEL  MSDOS.SYS  FAT\n"
    "      1     0x0F extended LBA  no      32.1 MiB  -      -          -\n"
    "      5     0x06 FAT16B        no      16.0 MiB  -      no         FAT16\n"
    "*     6     0x0E FAT16 LBA     no      16.0 MiB  -      yes        FAT16\n";

const TListingCase kListingCases[] = {
    {"FloppyWithoutPartitionTable",
     Floppy,
     nullptr,
     {},
     "OPEN  PART  TYPE                ACTIVE  SIZE     LABEL     MSDOS.SYS  FAT\n"
     "*     -     no partition table  -       1.4 MiB  BOOTDISK  yes        FAT12\n",
     0,
     ""},
    {"PrimaryFat16AndFat32", Fat16AndFat32, nullptr, {}, kFat16AndFat32Table, 2, ""},
    {"ExtendedWithTwoLogicals", TwoLogicals, nullptr, {}, kTwoLogicalsTable, 6, ""},
    {"ActivePartitionFirst",
     ActiveSecond,
     nullptr,
     {},
     "OPEN  PART  TYPE         ACTIVE  SIZE      LABEL  MSDOS.SYS  FAT\n"
     "      1     0x06 FAT16B  no      16.0 MiB  -      yes        FAT16\n"
     "*     2     0x06 FAT16B  yes     16.0 MiB  -      yes        FAT16\n",
     2,
     ""},
    {"OtherPartitionsFirst",
     OthersFirst,
     nullptr,
     {},
     "OPEN  PART  TYPE             ACTIVE  SIZE      LABEL  MSDOS.SYS  FAT\n"
     "      1     0x07 NTFS/exFAT  no      1.0 MiB   -      -          none\n"
     "      2     0x82 Linux swap  no      1.0 MiB   -      -          none\n"
     "      3     0x42             no      1.0 MiB   -      -          none\n"
     "*     4     0x0E FAT16 LBA   no      16.0 MiB  -      yes        FAT16\n",
     4,
     ""},
    {"DamagedBootSectors",
     DamagedBootSectors,
     nullptr,
     {},
     "OPEN  PART  TYPE         ACTIVE  SIZE      LABEL  MSDOS.SYS  FAT\n"
     "      1     0x06 FAT16B  no      16.0 MiB  -      -          damaged: it has no FAT boot "
     "sector\n"
     "      2     0x06 FAT16B  no      16.0 MiB  -      -          damaged: its cluster count "
     "makes it FAT12/16, but its fields are those of FAT32\n"
     "*     3     0x01 FAT12   no      1.4 MiB   -      yes        FAT12\n",
     3,
     ""},
    {"NoSystemFileAnywhere",
     NoSystemFile,
     nullptr,
     {},
     "OPEN  PART  TYPE         ACTIVE  SIZE      LABEL  MSDOS.SYS  FAT\n"
     "      1     0x06 FAT16B  yes     16.0 MiB  -      no         FAT16\n",
     std::nullopt,
     "quorbin: without --partition none is opened: '@' holds no MSDOS.SYS in any FAT volume\n"},
    {"Qcow2", Fat16AndFat32, "qcow2", {}, kFat16AndFat32Table, 2, ""},
    {"DynamicVhd", TwoLogicals, "vpc", {"-o", "subformat=dynamic"}, kTwoLogicalsTable, 6, ""},
};

class PartitionsCommand : public ::testing::TestWithParam<TListingCase> {
protected:
    // The case's image: the raw one, or QEMU's conversion of it.
    fs::path MakeImage() {
        const TListingCase& listing = GetParam();
        const fs::path raw = scratch_ / "made.img";
        listing.Make(raw);
        if (!listing.Format)
            return raw;
        // The format's name also serves as the file's extension, as in "disk.qcow2".
        const fs::path image = scratch_ / (std::string("disk.") + listing.Format);
        std::vector<std::string> arguments = {"convert", "-f", "raw", "-O", listing.Format};
        // The options must come before the two file names, which qemu-img takes as source and
        // target.
        arguments.insert(arguments.end(), listing.Options.begin(), listing.Options.end());
        arguments.insert(arguments.end(), {raw.string(), image.string()});
        Tool("qemu-img", arguments);
        return image;
    }

    TScratchFolder scratch_;
};

// Returns the output even when the run failed, since a function with a result can use EXPECT but
// not ASSERT; the caller's comparison then fails as well.
std::string ShowOutput(const fs::path& image, std::optional<int> partition) {
    std::vector<std::string> args = {"--show"};
    if (partition)
        args.insert(args.end(), {"--partition", std::to_string(*partition)});
    args.push_back(image.string());
    const TProgramRun run = RunProgram(args);
    EXPECT_EQ(run.Status, 0) << run.Err;
    return run.Out;
}

TEST_P(PartitionsCommand, ListsEveryPartitionAndMarksTheOneShowReads) {
    const fs::path image = MakeImage();
    // Taken after the image is complete, so that a later difference can come only from the
    // program.
    const std::string before = ReadBytes(image);
    const TProgramRun run = RunProgram({"--partitions", image.string()});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out, GetParam().Table);
    std::string err = GetParam().Err;
    if (const std::size_t at = err.find('@'); at != std::string::npos)
        err.replace(at, 1, image.string());
    // An exact comparison: where Err is empty, a mere warning fails the case too.
    EXPECT_EQ(run.Err, err);
    EXPECT_TRUE(ReadBytes(image) == before) << "the listing changed the image";

    const std::optional<int> marked = GetParam().Marked;
    // True for an absent value alone. A floppy's 0 is a value and goes on to the checks below.
    // With nothing to open, the listing still succeeds with status 0 while --show ends with 2.
    if (!marked) {
        EXPECT_EQ(RunProgram({"--show", image.string()}).Status, 2) << "nothing to edit";
        return;
    }
    // The volume --show reads without --partition is the marked one: its
    // system file names its partition.
    const std::string shown = ShowOutput(image, std::nullopt);
    // The line breaks on both sides make it a whole line, so that 2 does not match "BootDelay=20".
    EXPECT_NE(shown.find("\nBootDelay=" + std::to_string(*marked) + "\n"), std::string::npos)
        << shown;
    // Naming the marked partition must give the same output as leaving the choice to the program.
    // A disk without a table has no number to name.
    if (*marked != 0) {
        EXPECT_EQ(shown, ShowOutput(image, marked));
    }
}

INSTANTIATE_TEST_SUITE_P(Images, PartitionsCommand, ::testing::ValuesIn(kListingCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Images that the open refuses are refused by the listing in the same words,
// with --show's exit status.
struct TRefusedCase {
    const char* Name;
    std::function<void(const fs::path&)> Make;
    // The start of the message's remainder; more text may follow it.
    const char* Says; // after "quorbin: '<image>'"
    friend void PrintTo(const TRefusedCase& c, std::ostream* out) { *out << c.Name; }
};

const TRefusedCase kRefusedCases[] = {
    {"Zeros", [](const fs::path& image) { MakeEmptyImage(image, 1024 * 1024); },
     " is not a FAT disk: neither a partition table nor a FAT boot sector"},
    {"EmptyPartitionTable",
     [](const fs::path& image) {
         MakeEmptyImage(image, 1024 * 1024);
         // This call is the one difference from "Zeros", and it changes the refusal from no table
         // at all to a table without a valid partition.
         WriteTable(image, 0, {});
     },
     " is not a FAT disk: it has no valid partition table"},
    {"Gpt",
     [](const fs::path& image) {
         MakeEmptyImage(image, 1024 * 1024);
         // A protective entry of type 0xEE covers sectors 1 to 2047 of the 2048 in 1 MiB. No GPT
         // header is written, so the type alone must bring the refusal.
         WriteTable(image, 0, {{0x00, 0xEE, 1, 2047}});
     },
     " has a GPT partition table, which Windows 95, 98 and ME cannot start from"},
};

class PartitionsCommandRefusal : public ::testing::TestWithParam<TRefusedCase> {};

TEST_P(PartitionsCommandRefusal, SaysWhatTheOpenSaysWithItsStatus) {
    TScratchFolder scratch;
    const fs::path image = scratch / "disk.img";
    GetParam().Make(image);
    const TProgramRun listed = RunProgram({"--partitions", image.string()});
    const TProgramRun shown = RunProgram({"--show", image.string()});
    EXPECT_NE(listed.Status, 0);
    EXPECT_EQ(listed.Out, "");
    EXPECT_TRUE(listed.Err.starts_with("quorbin: '" + image.string() + "'" + GetParam().Says))
        << listed.Err;
    // Says covers just the beginning; this compares the whole message, so the two commands cannot
    // drift apart in wording.
    EXPECT_EQ(listed.Err, shown.Err);
    EXPECT_EQ(listed.Status, shown.Status);
}

INSTANTIATE_TEST_SUITE_P(Images, PartitionsCommandRefusal, ::testing::ValuesIn(kRefusedCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// A wrong command line is a usage error, as --show's.
TEST(PartitionsCommandLine, AFolderOrAPartitionNumberIsAUsageError) {
    TScratchFolder drive;
    // The folder holds a system file, so it is refused for being a folder and not for lacking one.
    WriteBytes(drive / "MSDOS.SYS", SystemFileOf(1));
    const fs::path image = drive / "floppy.img";
    // A valid image, so that the cases naming it can fail only because of their other arguments.
    Floppy(image);
    const struct {
        std::vector<std::string> Args;
        const char* Says;
    } kCases[] = {
        {{"--partitions", drive.Path().string()}, "--partitions goes with a disk image"},
        {{"--partitions", "--partition", "1", image.string()}, "give no --partition"},
        {{"--partitions", "--show", image.string()}, "cannot be given with --show"},
        {{"--partitions"}, "--partitions needs an IMAGE"},
        {{"--partitions", (drive / "none.img").string()}, "does not exist"},
    };
    // Expectations that do not stop the test let the remaining command lines run after a failure;
    // Says in the message tells which one failed.
    for (const auto& wrong : kCases) {
        const TProgramRun run = RunProgram(wrong.Args);
        EXPECT_EQ(run.Status, 2) << wrong.Says;
        EXPECT_EQ(run.Out, "");
        EXPECT_NE(run.Err.find(wrong.Says), std::string::npos) << run.Err;
    }
}

} // namespace
} // namespace quorbin::test
