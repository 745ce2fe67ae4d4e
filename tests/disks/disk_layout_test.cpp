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

constexpr std::uint32_t kVolume = 64; // sectors of each FAT volume
// Room for everything the cases place: the furthest volume starts at sector 1000 and ends before
// 1064.
constexpr std::uint64_t kDiskSectors = 2048;
constexpr std::uint8_t kFat16 = 0x06;
constexpr std::uint8_t kExtended = 0x05;
constexpr std::uint8_t kLinux = 0x83;
constexpr std::uint8_t kActive = 0x80;

// Gives either the volumes or the text of the refusal. Without a partition number it asks for all
// volumes, with one for that partition alone.
std::variant<std::vector<TFatVolume>, std::string> Find(const std::string& bytes,
                                                        std::optional<int> partition) {
    const TMemoryDisk disk(bytes);
    return FindFatVolumes(disk, partition, "'disk.img'");
}

std::string EmptyDisk() {
    return std::string(kDiskSectors * kSectorBytes, '\0');
}

// A volume expected: the partition's number and its first sector.
struct TExpected {
    int Partition;
    std::uint64_t Sector;
    // Lets whole vectors be compared, so a test checks numbers, sectors and order in one step.
    bool operator==(const TExpected&) const = default;
};

void PrintTo(const TExpected& expected, std::ostream* out) {
    *out << "partition " << expected.Partition << " at sector " << expected.Sector;
}

struct TLayoutCase {
    const char* Name;
    // A function, so that a disk is built when its case runs and not while the table is set up.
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
         PutTable(disk, 0, {{0, kExtended, 100, 600}});
         // The volume lies at 100 + 10 = 110. The link counts from the extended partition, so the
         // next record is at 100 + 200 = 300, and its volume at 300 + 20 = 320.
         PutTable(disk, 100, {{0, kFat16, 10, kVolume}, {0, kExtended, 200, 100}});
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
         // An entry of type 0 is unused, so this record adds no volume and serves only as a link
         // to the one at 300.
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
         // The Linux partition is not returned but still counts: the one after it is number 3.
         // Being active moves it to the front and does not renumber it.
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
         // The search must pass over partition 1 and go on; the second entry keeps its number 2.
         PutTable(disk, 0, {{0, kFat16, 100, kVolume}, {kActive, kFat16, 400, kVolume}});
         PutFatBootSector(disk, 400, kVolume);
         return disk;
     },
     {{2, 400}}},
    {"ALinkBackToAnEarlierRecordEndsTheChain",
     [] {
         // The link gives 100 + 200 = 300, the very record it stands in. Followed blindly it would
         // never end; the two volumes found by then must still be returned.
         std::string disk = EmptyDisk();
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
    // The message after << is evaluated only when the assertion fails, and then the variant does
    // hold the string; otherwise std::get would throw.
    ASSERT_TRUE(std::holds_alternative<std::vector<TFatVolume>>(found))
        << std::get<std::string>(found);
    std::vector<TExpected> volumes;
    for (const TFatVolume& volume : std::get<std::vector<TFatVolume>>(found)) {
        // Lengths and offsets come back in bytes while the cases count in sectors, hence the
        // conversions here and below.
        EXPECT_EQ(volume.Length, kVolume * kSectorBytes);
        volumes.push_back({volume.Partition, volume.Offset / kSectorBytes});
    }
    EXPECT_EQ(volumes, GetParam().Volumes);
}

INSTANTIATE_TEST_SUITE_P(Layouts, DiskLayoutTest, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(DiskLayout, ALogicalPartitionAskedForByNumberIsTheOneFromItsRecord) {
    std::string disk = EmptyDisk();
    PutTable(disk, 0, {{0, kExtended, 100, 600}});
    PutTable(disk, 100, {{0, 0, 0, 0}, {0, kExtended, 200, 100}});
    PutTable(disk, 300, {{0, kFat16, 20, kVolume}});
    PutFatBootSector(disk, 320, kVolume);
    // The first record is empty and takes no number, so 5 is the partition of the second record,
    // at 300 + 20 = 320.
    auto found = Find(disk, 5);
    ASSERT_TRUE(std::holds_alternative<std::vector<TFatVolume>>(found))
        << std::get<std::string>(found);
    // An assertion that ends the test, since the next line reads element 0.
    ASSERT_EQ(std::get<std::vector<TFatVolume>>(found).size(), 1u);
    EXPECT_EQ(std::get<std::vector<TFatVolume>>(found)[0].Offset, 320 * kSectorBytes);
}

struct TNotFatCase {
    const char* Name;
    std::function<std::string()> Make;
    const char* Reason; // after "'disk.img' is not a FAT disk: "
};

void PrintTo(const TNotFatCase& refusal, std::ostream* out) {
    *out << refusal.Name;
}

// Each disk gets one step further than a simpler one: the text is longer than a sector, so it is
// not refused for its length, and the Linux disk has a valid table that merely lists no FAT
// partition.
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
         // The status byte of an entry is either 0x00 or 0x80. With 0x12 the table as a whole is
         // refused, even though the entry's type is FAT16.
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
    // The protective entry of a GPT disk: type 0xEE from sector 1 to the end, here 2047 sectors.
    // It alone must bring the message about GPT, as the disk has no GPT header.
    PutTable(disk, 0, {{0, 0xEE, 1, kDiskSectors - 1}});
    auto found = Find(disk, std::nullopt);
    ASSERT_TRUE(std::holds_alternative<std::string>(found));
    EXPECT_EQ(std::get<std::string>(found),
              "'disk.img' has a GPT partition table, which Windows 95, 98 and ME cannot start "
              "from: only a disk with an MBR partition table can hold their system");
}

} // namespace
} // namespace quorbin
