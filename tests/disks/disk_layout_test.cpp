// Where the FAT volumes of a partitioned disk lie: primary and logical
// partitions numbered as DOS numbers them, the active one first, and one
// kind of refusal for every disk that holds none.
#include "disk_image_layout.h"
#include "disk_pieces.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace quorbin {
namespace {

using namespace test;

// Builds small disk images in memory, hands them to FindFatVolumes and compares the volumes or the
// refusal text that comes back. Each case table holds a name, a function that makes the image and
// the expected outcome; a parameterized test runs the same checks on each row, and two single
// tests cover lookup by number and GPT. Images start as zeros, then partition tables and boot
// sectors are written at sector numbers, so a case must place each piece where the table's
// arithmetic leads. Find joins the tests to the code under test and asks for write access unless
// told otherwise, which brings in the overlap checks.
constexpr std::uint32_t kVolume = 64; // sectors of each FAT volume
constexpr std::uint64_t kDiskSectors = 2048;
constexpr std::uint8_t kFat16 = 0x06;
constexpr std::uint8_t kExtended = 0x05;
constexpr std::uint8_t kLinux = 0x83;
constexpr std::uint8_t kActive = 0x80;

// The result holds either the volumes or a refusal as text, so a test must check which one it has
// before reading it. With no partition number the search covers the whole disk. The image name is
// passed with its quotes, and the expected messages contain it in that form.
std::variant<std::vector<TFatVolume>, std::string>
Find(const std::string& bytes, std::optional<int> partition,
     TImageAccess access = TImageAccess::ReadWrite) {
    const TMemoryDisk disk(bytes);
    return FindFatVolumes(disk, partition, "'disk.img'", access);
}

std::string EmptyDisk() {
    return std::string(kDiskSectors * kSectorBytes, '\0');
}

// A volume expected: the partition's number and its first sector.
struct TExpected {
    int Partition;
    std::uint64_t Sector;
    // Lets EXPECT_EQ compare whole vectors, so that a missing, extra or misplaced volume fails the
    // test.
    bool operator==(const TExpected&) const = default;
};

// GoogleTest finds PrintTo by the argument's type, so it must stay in the same namespace as
// TExpected; a failed comparison then shows numbers and sectors rather than raw bytes.
void PrintTo(const TExpected& expected, std::ostream* out) {
    *out << "partition " << expected.Partition << " at sector " << expected.Sector;
}

struct TLayoutCase {
    const char* Name;
    // Run inside the test body, so each test builds its own image.
    std::function<std::string()> Make;
    std::vector<TExpected> Volumes; // in the order they are to be tried
};

void PrintTo(const TLayoutCase& layout, std::ostream* out) {
    *out << layout.Name;
}

const TLayoutCase kLayouts[] = {
    {"TwoLogicalPartitionsEachFromItsOwnRecord",
     [] {
         // Extended partition at 100; records at 100 and 300. A logical
         // partition counts from its record, the link from the extended
         // partition's start.
         std::string disk = EmptyDisk();
         // Each entry gives status, type, first sector and length in sectors. This one spans
         // sectors 100 to 699.
         PutTable(disk, 0, {{0, kExtended, 100, 600}});
         // The partition lies at 100 + 10 = 110, and the link leads to 100 + 200 = 300.
         PutTable(disk, 100, {{0, kFat16, 10, kVolume}, {0, kExtended, 200, 100}});
         // Counted from this record, the partition lies at 300 + 20 = 320; counted from the
         // extended partition it would be 120, where no boot sector is. With no second entry, the
         // chain ends here.
         PutTable(disk, 300, {{0, kFat16, 20, kVolume}});
         PutFatBootSector(disk, 110, kVolume);
         PutFatBootSector(disk, 320, kVolume);
         return disk;
     },
     {{5, 110}, {6, 320}}},
    {"AnEmptyFirstRecordTakesNoNumber",
     [] {
         // What deleting the first logical partition leaves: its record
         // stays, empty, linking to the next; DOS numbers that one 5.
         std::string disk = EmptyDisk();
         PutTable(disk, 0, {{0, kFat16, 1000, kVolume}, {0, kExtended, 100, 600}});
         // The first entry has type 0 and takes no number; the link still has to be followed, to
         // 100 + 200 = 300.
         PutTable(disk, 100, {{0, 0, 0, 0}, {0, kExtended, 200, 100}});
         PutTable(disk, 300, {{0, kFat16, 20, kVolume}});
         PutFatBootSector(disk, 1000, kVolume);
         PutFatBootSector(disk, 320, kVolume);
         return disk;
     },
     {{1, 1000}, {5, 320}}},
    {"TheActivePartitionFirst",
     [] {
         std::string disk = EmptyDisk();
         // The Linux partition yields no volume but keeps its number, so the active one is 3, not
         // 2. It comes ahead of partition 1 although it is later both in the table and on the
         // disk.
         PutTable(
             disk, 0,
             {{0, kFat16, 100, kVolume}, {0, kLinux, 200, 100}, {kActive, kFat16, 400, kVolume}});
         PutFatBootSector(disk, 100, kVolume);
         PutFatBootSector(disk, 400, kVolume);
         return disk;
     },
     {{3, 400}, {1, 100}}},
    {"ADamagedPartitionDoesNotHideTheActiveOne",
     [] {
         // Partition 1 claims FAT but holds no boot sector.
         std::string disk = EmptyDisk();
         PutTable(disk, 0, {{0, kFat16, 100, kVolume}, {kActive, kFat16, 400, kVolume}});
         PutFatBootSector(disk, 400, kVolume);
         return disk;
     },
     {{2, 400}}},
    {"ALinkBackToAnEarlierRecordEndsTheChain",
     [] {
         std::string disk = EmptyDisk();
         // Links count from sector 100, so the second record's link of 200 leads to 300, the
         // record it stands in. Following it again would never end; the volumes found up to there
         // must still be returned, each once.
         PutTable(disk, 0, {{0, kExtended, 100, 600}});
         PutTable(disk, 100, {{0, kFat16, 10, kVolume}, {0, kExtended, 200, 100}});
         // The second record's link points at itself.
         PutTable(disk, 300, {{0, kFat16, 20, kVolume}, {0, kExtended, 200, 100}});
         PutFatBootSector(disk, 110, kVolume);
         PutFatBootSector(disk, 320, kVolume);
         return disk;
     },
     {{5, 110}, {6, 320}}},
};

class DiskLayoutTest : public ::testing::TestWithParam<TLayoutCase> {};

TEST_P(DiskLayoutTest, FindsTheVolumesNumberedAndOrderedAsDosDoes) {
    auto found = Find(GetParam().Make(), std::nullopt);
    // The streamed text is evaluated only when the assertion fails, which is when the result holds
    // a string. On success std::get for the string would throw.
    ASSERT_TRUE(std::holds_alternative<std::vector<TFatVolume>>(found))
        << std::get<std::string>(found);
    std::vector<TExpected> volumes;
    for (const TFatVolume& volume : std::get<std::vector<TFatVolume>>(found)) {
        // Length and Offset are in bytes, while the case tables count in sectors.
        EXPECT_EQ(volume.Length, kVolume * kSectorBytes);
        volumes.push_back({volume.Partition, volume.Offset / kSectorBytes});
    }
    EXPECT_EQ(volumes, GetParam().Volumes);
}

// The case name becomes part of the test name, so it must be unique within its table and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Layouts, DiskLayoutTest, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(DiskLayout, ALogicalPartitionAskedForByNumberIsTheOneFromItsRecord) {
    std::string disk = EmptyDisk();
    PutTable(disk, 0, {{0, kExtended, 100, 600}});
    // The empty record takes no number, so 5 means the partition at 300 + 20 = 320, as it does
    // when the whole disk is searched.
    PutTable(disk, 100, {{0, 0, 0, 0}, {0, kExtended, 200, 100}});
    PutTable(disk, 300, {{0, kFat16, 20, kVolume}});
    PutFatBootSector(disk, 320, kVolume);
    auto found = Find(disk, 5);
    ASSERT_TRUE(std::holds_alternative<std::vector<TFatVolume>>(found))
        << std::get<std::string>(found);
    // Stops the test before the element access below if the list is empty.
    ASSERT_EQ(std::get<std::vector<TFatVolume>>(found).size(), 1u);
    EXPECT_EQ(std::get<std::vector<TFatVolume>>(found)[0].Offset, 320 * kSectorBytes);
}

struct TNotFatCase {
    const char* Name;
    std::function<std::string()> Make;
    // Compared as the complete rest of the message, so a change of wording in the refusal must be
    // made here too.
    const char* Reason; // after "'disk.img' is not a FAT disk: "
};

void PrintTo(const TNotFatCase& refusal, std::ostream* out) {
    *out << refusal.Name;
}

// The text case is 2015 bytes long, so it gets past the length check and is judged by its content.
// The 100 zero bytes differ from the all-zero disk in size alone, and must be refused for that
// size.
const TNotFatCase kNotFat[] = {
    {"AllZeros", [] { return EmptyDisk(); }, "neither a partition table nor a FAT boot sector"},
    {"TextInTheFirstSector", [] { return "Just some notes" + std::string(2000, '.'); },
     "neither a partition table nor a FAT boot sector"},
    {"ShorterThanASector", [] { return std::string(100, '\0'); }, "it is shorter than one sector"},
    {"OnlyALinuxPartition",
     [] {
         std::string disk = EmptyDisk();
         PutTable(disk, 0, {{0, kLinux, 100, 200}});
         return disk;
     },
     "it has no FAT partition"},
    {"AStatusByteNoTableHas",
     [] {
         std::string disk = EmptyDisk();
         // The entry is otherwise an ordinary FAT partition; its status is neither 0 nor 0x80, the
         // two values an MBR entry may have.
         PutTable(disk, 0, {{0x12, kFat16, 100, kVolume}});
         return disk;
     },
     "it has no valid partition table"},
};

class NotFatDiskTest : public ::testing::TestWithParam<TNotFatCase> {};

TEST_P(NotFatDiskTest, IsRefusedAsNotAFatDiskWithTheReason) {
    auto found = Find(GetParam().Make(), std::nullopt);
    ASSERT_TRUE(std::holds_alternative<std::string>(found));
    EXPECT_EQ(std::get<std::string>(found),
              std::string("'disk.img' is not a FAT disk: ") + GetParam().Reason);
}

INSTANTIATE_TEST_SUITE_P(Disks, NotFatDiskTest, ::testing::ValuesIn(kNotFat),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(DiskLayout, AGptDiskIsNamedAsOne) {
    std::string disk = EmptyDisk();
    // A GPT disk carries a protective MBR: one entry of type 0xEE from sector 1 over the rest of
    // the disk, here 2047 sectors. The refusal has its own wording, so this case can't be a row of
    // kNotFat.
    PutTable(disk, 0, {{0, 0xEE, 1, kDiskSectors - 1}});
    auto found = Find(disk, std::nullopt);
    ASSERT_TRUE(std::holds_alternative<std::string>(found));
    EXPECT_EQ(std::get<std::string>(found),
              "'disk.img' has a GPT partition table, which Windows 95, 98 and ME cannot start "
              "from: only a disk with an MBR partition table can hold their system");
}

struct TOverlapCase {
    const char* Name;
    std::function<std::string()> Make;
    const char* Refusal; // for writing, after "partition "
    // Also used as the number to ask for, to show that the sound partition is refused for writing
    // as well.
    int ShownFirst;      // the partition reading still finds first
};

void PrintTo(const TOverlapCase& overlap, std::ostream* out) {
    *out << overlap.Name;
}

const TOverlapCase kOverlaps[] = {
    {"APartitionStartingInsideAnother",
     [] {
         // A save into partition 1's last clusters would write over
         // partition 2's boot sector.
         std::string disk = EmptyDisk();
         // Partition 1 covers sectors 100 to 163 and partition 2 starts at 150, so they share 150
         // to 163.
         PutTable(disk, 0, {{kActive, kFat16, 100, kVolume}, {0, kFat16, 150, kVolume}});
         PutFatBootSector(disk, 100, kVolume);
         PutFatBootSector(disk, 150, kVolume);
         return disk;
     },
     "2 of 'disk.img' overlaps partition 1", 1},
    {"APartitionOverThePartitionTable",
     [] {
         std::string disk = EmptyDisk();
         // The Linux partition covers sectors 0 to 49, and the table itself is in sector 0.
         PutTable(disk, 0, {{0, kFat16, 100, kVolume}, {0, kLinux, 0, 50}});
         PutFatBootSector(disk, 100, kVolume);
         return disk;
     },
     "2 of 'disk.img' overlaps the partition table", 1},
    {"APrimaryInsideTheExtendedPartition",
     [] {
         std::string disk = EmptyDisk();
         // Partition 1 covers 200 to 263 and the logical partition 110 to 173, so those two don't
         // touch. The conflict is with the extended partition's own range, 100 to 699, which goes
         // by its table number, 2.
         PutTable(disk, 0, {{0, kFat16, 200, kVolume}, {0, kExtended, 100, 600}});
         PutTable(disk, 100, {{0, kFat16, 10, kVolume}});
         PutFatBootSector(disk, 200, kVolume);
         PutFatBootSector(disk, 110, kVolume);
         return disk;
     },
     "2 of 'disk.img' overlaps partition 1", 1},
    {"APrimaryOverAnExtendedBootRecordOutsideItsPartition",
     [] {
         // The second record's link leads past the extended partition's
         // end, into partition 1.
         std::string disk = EmptyDisk();
         // Partition 1 covers 990 to 1009, and the link leads to 100 + 900 = 1000, inside it.
         // Logical partition 6, at 1020, is clear of it, so only the record collides. Partition 1
         // is Linux, which makes 5 the first volume for reading.
         PutTable(disk, 0, {{0, kLinux, 990, 20}, {0, kExtended, 100, 200}});
         PutTable(disk, 100, {{0, kFat16, 10, kVolume}, {0, kExtended, 900, 100}});
         PutTable(disk, 1000, {{0, kFat16, 20, kVolume}});
         PutFatBootSector(disk, 110, kVolume);
         PutFatBootSector(disk, 1020, kVolume);
         return disk;
     },
     "1 of 'disk.img' overlaps the extended boot record of partition 6", 5},
    {"ALogicalPartitionOverItsOwnRecord",
     [] {
         std::string disk = EmptyDisk();
         PutTable(disk, 0, {{0, kFat16, 1000, kVolume}, {0, kExtended, 100, 600}});
         // A start of 0 puts the partition on sector 100, the record that describes it.
         PutTable(disk, 100, {{0, kLinux, 0, kVolume}});
         PutFatBootSector(disk, 1000, kVolume);
         return disk;
     },
     "5 of 'disk.img' overlaps the extended boot record of partition 5", 1},
    {"ALogicalPartitionOverTheNextRecord",
     [] {
         std::string disk = EmptyDisk();
         PutTable(disk, 0, {{0, kExtended, 100, 600}});
         // Partition 5 covers 110 to 173 and the next record is at 100 + 50 = 150. Partition 6
         // starts at 150 + 30 = 180, past the end of 5, so the record alone is overlapped.
         PutTable(disk, 100, {{0, kFat16, 10, kVolume}, {0, kExtended, 50, 100}});
         PutTable(disk, 150, {{0, kFat16, 30, kVolume}});
         PutFatBootSector(disk, 110, kVolume);
         PutFatBootSector(disk, 180, kVolume);
         return disk;
     },
     "5 of 'disk.img' overlaps the extended boot record of partition 6", 5},
    {"AnEmptyRecordInsideALogicalPartition",
     [] {
         // A record that holds no partition, only the link on.
         std::string disk = EmptyDisk();
         PutTable(disk, 0, {{0, kExtended, 100, 600}});
         // The link leads to 100 + 40 = 140, within partition 5's 110 to 173. That record has no
         // partition to be named after, so the message gives its sector.
         PutTable(disk, 100, {{0, kFat16, 10, kVolume}, {0, kExtended, 40, 100}});
         PutTable(disk, 140, {{0, 0, 0, 0}});
         PutFatBootSector(disk, 110, kVolume);
         return disk;
     },
     "5 of 'disk.img' overlaps the extended boot record at sector 140", 5},
    {"TwoLogicalPartitionsOverlapping",
     [] {
         std::string disk = EmptyDisk();
         PutTable(disk, 0, {{0, kExtended, 100, 600}});
         // The next record, at 105, lies before partition 5 and is not itself overlapped.
         // Partition 6 starts at 105 + 20 = 125, inside 110 to 173.
         PutTable(disk, 100, {{0, kFat16, 10, kVolume}, {0, kExtended, 5, 100}});
         PutTable(disk, 105, {{0, kLinux, 20, kVolume}});
         PutFatBootSector(disk, 110, kVolume);
         return disk;
     },
     "6 of 'disk.img' overlaps partition 5", 5},
    {"APartitionPastTheEndOfTheDisk",
     [] {
         std::string disk = EmptyDisk();
         // The Linux partition would end at sector 1000 + 2048 = 3048 of a 2048-sector disk. It is
         // not a FAT volume, yet it blocks writing to the whole disk.
         PutTable(disk, 0, {{0, kFat16, 100, kVolume}, {0, kLinux, 1000, kDiskSectors}});
         PutFatBootSector(disk, 100, kVolume);
         return disk;
     },
     "2 of 'disk.img' reaches past the end of the image", 1},
};

class PartitionOverlapTest : public ::testing::TestWithParam<TOverlapCase> {};

TEST_P(PartitionOverlapTest, IsRefusedForWritingNamingBothAndStillRead) {
    const std::string disk = GetParam().Make();
    auto forWriting = Find(disk, std::nullopt);
    ASSERT_TRUE(std::holds_alternative<std::string>(forWriting));
    EXPECT_EQ(std::get<std::string>(forWriting), std::string("partition ") + GetParam().Refusal);
    // Asked for by number, the partition that is sound is refused too: its
    // neighbour's bytes may lie in it.
    EXPECT_TRUE(std::holds_alternative<std::string>(Find(disk, GetParam().ShownFirst)));

    // The same image opened for reading must still give its volumes; the overlap refuses writing
    // only.
    auto forReading = Find(disk, std::nullopt, TImageAccess::Read);
    ASSERT_TRUE(std::holds_alternative<std::vector<TFatVolume>>(forReading))
        << std::get<std::string>(forReading);
    EXPECT_EQ(std::get<std::vector<TFatVolume>>(forReading).front().Partition,
              GetParam().ShownFirst);
}

INSTANTIATE_TEST_SUITE_P(Tables, PartitionOverlapTest, ::testing::ValuesIn(kOverlaps),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace quorbin
