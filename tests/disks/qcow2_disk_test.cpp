// The disk inside a qcow2 read and written by us, on hand-made images: what
// a write leaves, the damage refused at the open and at the first use of an
// L2 table, the images only read, a backing file, a cluster addition
// failing at each of its steps, and every state a power cut can leave.
#include "container_file.h"
#include "cut_states.h"
#include "disk_writes.h"
#include "fault_cases.h"
#include "fault_file.h"
#include "opened_disks.h"
#include "qcow2_disk.h"
#include "qcow2_images.h"
#include "recording_file.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>

namespace quorbin {
namespace {

using namespace test;
namespace fs = std::filesystem;

constexpr std::uint32_t kBits = 9;
constexpr std::uint64_t kCluster = 512;
constexpr std::uint64_t kPerL2 = kCluster / 8;
constexpr std::uint64_t kDiskSize = 3 * kPerL2 * kCluster; // three L2 tables' worth

// A parent in memory: only read through the child.
class TParentDisk : public TDisk {
public:
    explicit TParentDisk(std::string bytes) : bytes_(std::move(bytes)) {}
    std::uint64_t Size() const override { return bytes_.size(); }
    std::error_code Read(std::uint64_t offset, std::span<char> bytes) const override {
        if (offset > bytes_.size() || bytes.size() > bytes_.size() - offset)
            return std::make_error_code(std::errc::invalid_argument);
        bytes_.copy(bytes.data(), bytes.size(), static_cast<std::size_t>(offset));
        return {};
    }
    std::error_code Write(std::uint64_t, std::span<const char>) override {
        ++writes_;
        return std::make_error_code(std::errc::read_only_file_system);
    }
    std::error_code Flush() override { return {}; }
    const std::string& Bytes() const { return bytes_; }
    int Writes() const { return writes_; }

private:
    std::string bytes_;
    int writes_ = 0;
};

TParentOpener NoParent() {
    return [](const std::string& name) -> std::variant<std::shared_ptr<const TDisk>, std::string> {
        return "no parent expected, yet '" + name + "' asked for";
    };
}

std::unique_ptr<TDisk> OpenDisk(std::shared_ptr<TContainerFile> file,
                                const TParentOpener& parent = NoParent()) {
    return DiskOrFailure(OpenQcow2Disk(std::move(file), parent));
}

// The disk a qcow2 held in memory reads as, or nothing (the reason in `why`).
std::optional<std::string> DiskOfFile(const std::string& file, std::string* why) {
    return DiskBytesOrWhy(OpenQcow2Disk(std::make_shared<TRecordingFile>(file), NoParent()), why);
}

// Where the compressed cluster's data lies: two host clusters behind the
// others, its stream starting 100 bytes into the first.
constexpr std::uint64_t kCompressedAt = 8 * kCluster + 100;

// Guest cluster 3 in the file holding 'A's (with the first L2 table);
// guest cluster 100 marked as zeros in a second L2 table, with 'Z's at the
// offset its entry keeps: a preallocated cluster that reads as zeros; and
// guest cluster 7 compressed, 'C's in one stored deflate block that spans
// two host clusters, each counted once.
std::string WithPlacedAndZeroClusters() {
    std::string file = Qcow2File(kDiskSize, kBits);
    AddQcow2Cluster(file, 3, 'A');
    const std::uint64_t zero = AddQcow2Cluster(file, 100, 'Z');
    const std::uint64_t l2 = GetBig(file, kQcowL1Cluster * kCluster + 8, 8) & ~(1ull << 63);
    PutBig(file, l2 + 8 * (100 % kPerL2), zero | (1ull << 63) | 1, 8);
    // The final stored block: its header bit, LEN and NLEN, the bytes.
    std::string stream = std::string("\x01\x00\x02\xff\xfd", 5) + std::string(kCluster, 'C');
    file.resize(kCompressedAt, '\0');
    file += stream;
    file.resize(10 * kCluster, '\0');
    SetQcow2Refcount(file, 8 * kCluster, 1);
    SetQcow2Refcount(file, 9 * kCluster, 1);
    // Two sectors from the one of its start: one more than the first.
    const std::uint64_t sectorsBit = std::uint64_t{1} << 61;
    PutBig(file, kQcowL1Cluster * kCluster, 4 * kCluster | (1ull << 63), 8);
    PutBig(file, 4 * kCluster + 8 * 7, (1ull << 62) | sectorsBit | kCompressedAt, 8);
    return file;
}

std::string ExpectedOfPlacedAndZero() {
    std::string disk(kDiskSize, '\0');
    disk.replace(3 * kCluster, kCluster, std::string(kCluster, 'A'));
    disk.replace(7 * kCluster, kCluster, std::string(kCluster, 'C'));
    return disk;
}

struct TWriteCase {
    const char* Name;
    std::vector<TWrite> Writes;
    int NewClusters; // the file grows by these
};

void PrintTo(const TWriteCase& writes, std::ostream* out) {
    *out << writes.Name;
}

const TWriteCase kWriteCases[] = {
    // A new L2 table and its cluster.
    {"SomeBytesInAnEmptyTable", {{kCluster * 150 + 100, 10, 'a'}}, 2},
    {"InPlaceInAPlacedCluster", {{kCluster * 3 + 10, 20, 'b'}}, 0},
    {"AcrossThePlacedClusterIntoANewOne", {{kCluster * 4 - 100, 300, 'c'}}, 1},
    // The preallocated zero cluster is filled where it lies.
    {"IntoTheZeroCluster", {{kCluster * 100 + 5, 7, 'd'}}, 0},
    {"TheLastByteOfTheDisk", {{kDiskSize - 1, 1, 'e'}}, 2},
    // The compressed cluster gets a cluster of its own, the rest its bytes.
    {"OverTheCompressedCluster", {{kCluster * 7 + 10, 5, 'h'}}, 1},
    {"ThreeClustersThenOverwrittenInPlace",
     {{kCluster * 10 + 400, 2 * kCluster, 'f'}, {kCluster * 11, 100, 'g'}},
     3},
};

class Qcow2WriteTest : public ::testing::TestWithParam<TWriteCase> {};

TEST_P(Qcow2WriteTest, ReadsBackTheWritesAndKeepsEveryOtherCluster) {
    const std::string before = WithPlacedAndZeroClusters();
    auto file = std::make_shared<TRecordingFile>(before);
    std::string expected = ExpectedOfPlacedAndZero();
    {
        auto disk = OpenDisk(file);
        ASSERT_TRUE(disk);
        ASSERT_EQ(disk->Size(), kDiskSize);
        ASSERT_TRUE(ReadAll(*disk) == expected);
        ASSERT_NO_FATAL_FAILURE(ApplyWrites(*disk, GetParam().Writes, expected));
        ASSERT_FALSE(disk->Flush());
        EXPECT_TRUE(ReadAll(*disk) == expected);
    }
    EXPECT_EQ(file->Bytes().size(), before.size() + GetParam().NewClusters * kCluster);
    // The header stays as it was.
    EXPECT_TRUE(file->Bytes().substr(0, kCluster) == before.substr(0, kCluster));
    std::string why;
    const std::optional<std::string> reopened = DiskOfFile(file->Bytes(), &why);
    ASSERT_TRUE(reopened) << why;
    EXPECT_TRUE(*reopened == expected);
    // Each new cluster counted once, each written entry marked COPIED.
    for (std::uint64_t at = before.size(); at < file->Bytes().size(); at += kCluster)
        EXPECT_EQ(Qcow2RefcountOf(file->Bytes(), at), 1u) << "cluster at " << at;
    for (const TWrite& write : GetParam().Writes)
        EXPECT_NE(Qcow2L2EntryAt(file->Bytes(), write.Offset / kCluster) >> 63, 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, Qcow2WriteTest, ::testing::ValuesIn(kWriteCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(Qcow2Disk, ReadsAndWritesOutsideTheDiskAreRefused) {
    const std::string before = Qcow2File(kDiskSize, kBits);
    auto file = std::make_shared<TRecordingFile>(before);
    auto disk = OpenDisk(file);
    ASSERT_TRUE(disk);
    std::string sector(512, 'x');
    EXPECT_TRUE(disk->Read(kDiskSize - 256, sector));
    EXPECT_TRUE(disk->Write(kDiskSize, sector));
    EXPECT_TRUE(disk->Write(~std::uint64_t{0} - 10, sector));
    EXPECT_TRUE(file->Bytes() == before);
}

struct TDamage {
    const char* Name;
    std::function<void(std::string&)> Damage; // to an image with a placed and a zero cluster
    const char* Reason;
    bool Lacked = false; // a feature this program lacks, which QEMU may handle, not damage
};

void PrintTo(const TDamage& damage, std::ostream* out) {
    *out << damage.Name;
}

void Put(std::string& file, std::size_t field, std::uint64_t value, int width = 4) {
    PutBig(file, field, value, width);
}

constexpr std::size_t kL1At = kQcowL1Cluster * kCluster;
constexpr std::size_t kTableAt = kQcowTableCluster * kCluster;
// Where the first L2 table lies: behind the four clusters of the empty file.
constexpr std::uint64_t kFirstL2 = 4 * kCluster;

const TDamage kDamages[] = {
    {"TooShort", [](std::string& file) { file.resize(60); }, "it is too short to be a qcow2 image"},
    {"Magic", [](std::string& file) { file[3] = 'x'; }, "its magic is not a qcow2's"},
    {"VersionFour", [](std::string& file) { Put(file, kQcowVersionField, 4); },
     "its version 4 is not 2 or 3"},
    {"ClustersOf256Bytes", [](std::string& file) { Put(file, kQcowClusterBitsField, 8); },
     "its cluster_bits of 8 is outside 9 to 21 (clusters of 512 bytes to 2 MB)"},
    {"ClustersOf4MB", [](std::string& file) { Put(file, kQcowClusterBitsField, 22); },
     "its cluster_bits of 22 is outside 9 to 21 (clusters of 512 bytes to 2 MB)"},
    {"HeaderLengthShort", [](std::string& file) { Put(file, kQcowHeaderLengthField, 96); },
     "its header length of 96 bytes is too short for version 3"},
    {"Encrypted", [](std::string& file) { Put(file, kQcowCryptField, 2); },
     "it is encrypted (LUKS), which this program does not read: convert it to an unencrypted "
     "image first (qemu-img convert -O qcow2)",
     true},
    {"RefcountsOf128Bits", [](std::string& file) { Put(file, kQcowRefcountOrderField, 7); },
     "its refcount order of 7 is above 6 (refcounts wider than 64 bits)"},
    {"SizeThatOverflows", [](std::string& file) { Put(file, kQcowSizeField, ~0ull - 100, 8); },
     "its disk size of 18446744073709551515 bytes overflows"},
    {"L1TooSmall", [](std::string& file) { Put(file, kQcowL1SizeField, 1); },
     "its L1 table of 1 entries is too small for its disk of 98304 bytes, which needs 3"},
    {"L1OffCluster", [](std::string& file) { Put(file, kQcowL1OffsetField, kL1At + 8, 8); },
     "its L1 table at 0x608 is not on a cluster boundary"},
    {"L1PastTheFile", [](std::string& file) { Put(file, kQcowL1OffsetField, file.size(), 8); },
     "its L1 table at 0x1400 lies outside the file"},
    {"L1InTheHeader", [](std::string& file) { Put(file, kQcowL1OffsetField, 0, 8); },
     "its header and its L1 table overlap"},
    {"RefcountTableOnTheL1",
     [](std::string& file) { Put(file, kQcowRefcountOffsetField, kL1At, 8); },
     "its L1 table and its refcount table overlap"},
    {"RefcountTablePastTheFile",
     [](std::string& file) { Put(file, kQcowRefcountClustersField, 100); },
     "its refcount table at 0x200 lies outside the file"},
    {"NoRefcountTable", [](std::string& file) { Put(file, kQcowRefcountClustersField, 0); },
     "it has no refcount table"},
    {"RefcountBlockPastTheFile", [](std::string& file) { Put(file, kTableAt + 8, 0x100000, 8); },
     "its refcount block 1 at 0x100000 lies outside the file"},
    {"RefcountBlockOffCluster", [](std::string& file) { Put(file, kTableAt + 8, 0x1010, 8); },
     "its refcount block 1 at 0x1010 is not on a cluster boundary"},
    {"L2TableOnTheRefcountBlock",
     [](std::string& file) { Put(file, kL1At, 2 * kCluster | (1ull << 63), 8); },
     "its refcount block 0 and its L2 table 0 overlap"},
    {"TwoL1EntriesForOneL2Table",
     [](std::string& file) { Put(file, kL1At + 8, kFirstL2 | (1ull << 63), 8); },
     "its L2 table 0 and its L2 table 1 overlap"},
    {"L2TablePastTheFile", [](std::string& file) { Put(file, kL1At, 0x200000, 8); },
     "its L2 table 0 at 0x200000 lies outside the file"},
    {"L1EntryReservedBits", [](std::string& file) { Put(file, kL1At, kFirstL2 | 1, 8); },
     "entry 0 of its L1 table has reserved bits set"},
    {"ExternalDataFile", [](std::string& file) { Put(file, kQcowIncompatibleField, 4, 8); },
     "its data lies in an external data file, which this program does not read: convert it into "
     "one image first (qemu-img convert -O qcow2)",
     true},
    {"ExtendedL2", [](std::string& file) { Put(file, kQcowIncompatibleField, 16, 8); },
     "it has extended L2 entries (subclusters), which this program does not read: convert it "
     "without them first (qemu-img convert -O qcow2)",
     true},
    {"UnknownIncompatibleBit",
     [](std::string& file) { Put(file, kQcowIncompatibleField, 1ull << 40, 8); },
     "it has the incompatible feature bit 40, which this program does not know", true},
    {"UnknownIncompatibleBitNamed",
     [](std::string& file) {
         Put(file, kQcowIncompatibleField, 1ull << 9, 8);
         Put(file, 104, 0x6803F857, 4); // a feature name table of one row
         Put(file, 108, 48, 4);
         file[112] = 0;
         file[113] = 9;
         file.replace(114, 7, "squeeze");
     },
     "it has the incompatible feature 'squeeze' (bit 9), which this program does not know", true},
    {"Zstd",
     [](std::string& file) {
         Put(file, kQcowHeaderLengthField, 112);
         Put(file, kQcowIncompatibleField, 8, 8);
         file[kQcowCompressionField] = 1;
     },
     "its clusters are compressed with zstd, which this program does not read: convert it with "
     "zlib or without compression first (qemu-img convert -O qcow2)",
     true},
    {"ExtensionPastTheCluster",
     [](std::string& file) {
         Put(file, 104, 0xE2792ACA, 4);
         Put(file, 108, 500, 4);
     },
     "its header extensions run past their room in its first cluster"},
    {"BackingNameTooLong",
     [](std::string& file) {
         Put(file, kQcowBackingOffsetField, 200, 8);
         Put(file, kQcowBackingSizeField, 1024);
     },
     "its backing file name of 1024 bytes is longer than 1023"},
    {"BackingNameOutsideTheFirstCluster",
     [](std::string& file) {
         Put(file, kQcowBackingOffsetField, 400, 8);
         Put(file, kQcowBackingSizeField, 200);
     },
     "its backing file name lies outside its first cluster"},
    {"BackingNameInTheHeader",
     [](std::string& file) {
         Put(file, kQcowBackingOffsetField, 16, 8);
         Put(file, kQcowBackingSizeField, 8);
     },
     "its backing file name lies in its header"},
    {"SnapshotTablePastTheFile",
     [](std::string& file) {
         Put(file, kQcowSnapshotsField, 1);
         Put(file, kQcowSnapshotsOffsetField, file.size(), 8);
     },
     "its snapshot table lies outside the file"},
    {"SnapshotTableOnTheL1",
     [](std::string& file) {
         Put(file, kQcowSnapshotsField, 1);
         Put(file, kQcowSnapshotsOffsetField, kL1At, 8);
     },
     "its L1 table and its snapshot table overlap"},
};

class Qcow2DamageTest : public ::testing::TestWithParam<TDamage> {};

TEST_P(Qcow2DamageTest, IsRefusedWithWhatIsWrongAndTheFileUntouched) {
    std::string file = WithPlacedAndZeroClusters();
    std::string why;
    ASSERT_TRUE(DiskOfFile(file, &why)) << why; // the image opens before the damage
    GetParam().Damage(file);
    auto recording = std::make_shared<TRecordingFile>(file);
    auto opened = OpenQcow2Disk(recording, NoParent());
    ASSERT_TRUE(std::holds_alternative<std::string>(opened));
    EXPECT_EQ(std::get<std::string>(opened), GetParam().Reason);
    EXPECT_TRUE(recording->Events().empty());
    EXPECT_TRUE(recording->Bytes() == file);
    // A lacked feature may leave the image to QEMU's view; damage never:
    // where the header alone shows a feature only writing lacks, the check
    // before QEMU's writes refuses the image in the open's words.
    const std::optional<TLackedFeature> lacked = Qcow2LackedFeature(*recording, TImageAccess::Read);
    EXPECT_EQ(lacked ? lacked->Text : "damage", GetParam().Lacked ? GetParam().Reason : "damage");
    if (std::optional<TLackedFeature> forWriting =
            Qcow2LackedFeature(*recording, TImageAccess::ReadWrite);
        forWriting && !GetParam().Lacked) {
        EXPECT_TRUE(forWriting->Checkable);
        EXPECT_EQ(Qcow2DamageBeforeQemu(recording, NoParent()).value_or("sound"),
                  std::string("cannot be opened as a qcow2 image: ") + GetParam().Reason);
    }
}

INSTANTIATE_TEST_SUITE_P(Damages, Qcow2DamageTest, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.Name); });

std::string DamagedRefusal(const std::string& problem) {
    return "it is damaged: " + problem +
           ". Nothing was written; run qemu-img check -r all on it, then try again";
}

// L2 entries are checked when their table is first used: the image opens,
// and a read or write through the damaged table fails with nothing written,
// while the other table still reads.
const TDamage kL2Damages[] = {
    {"DataPastTheFile", [](std::string& file) { Put(file, kFirstL2 + 8, 0x100000, 8); },
     "cluster 1 of the disk lies at 0x100000, outside the file"},
    {"DataOffCluster", [](std::string& file) { Put(file, kFirstL2 + 8, 0x1000 + 8, 8); },
     "cluster 1 of the disk has reserved bits set in its L2 entry"},
    {"DataOnTheRefcountBlock", [](std::string& file) { Put(file, kFirstL2 + 8, 2 * kCluster, 8); },
     "its refcount block 0 and cluster 1 of the disk share the cluster of the file at 0x400"},
    {"DataOnTheHeader", [](std::string& file) { Put(file, kFirstL2 + 8, 0x200, 8); },
     "its refcount table and cluster 1 of the disk share the cluster of the file at 0x200"},
    {"ReservedBits", [](std::string& file) { Put(file, kFirstL2 + 8, 0x1000 | 0x10, 8); },
     "cluster 1 of the disk has reserved bits set in its L2 entry"},
    {"CompressedPastTheFile",
     [](std::string& file) { Put(file, kFirstL2 + 8, (1ull << 62) | 0x100000, 8); },
     "compressed cluster 1 of the disk lies outside the file"},
    {"CompressedOnTheL1",
     [](std::string& file) { Put(file, kFirstL2 + 8, (1ull << 62) | (kL1At + 16), 8); },
     "its L1 table and compressed cluster 1 of the disk share the cluster of the file at 0x600"},
};

class Qcow2L2DamageTest : public ::testing::TestWithParam<TDamage> {};

TEST_P(Qcow2L2DamageTest, FailsAtTheFirstUseWithNothingWritten) {
    std::string file = WithPlacedAndZeroClusters();
    GetParam().Damage(file);
    auto recording = std::make_shared<TRecordingFile>(file);
    auto disk = OpenDisk(recording);
    ASSERT_TRUE(disk);
    std::string bytes(kCluster, '\0');
    std::error_code error = disk->Read(kCluster * 5, bytes);
    EXPECT_EQ(error, Qcow2Error(TQcow2Error::DamagedL2)) << error.message();
    // The first write checks every table first, and is refused for good.
    for (int i = 0; i < 2; ++i) {
        error = disk->Write(kCluster * 150, std::string(10, 'w'));
        EXPECT_TRUE(error == Qcow2Error(TQcow2Error::DamagedReferences) ||
                    error == Qcow2Error(TQcow2Error::WritingRefused))
            << error.message();
    }
    EXPECT_EQ(Qcow2WriteRefusal(*disk).value_or("writable"), DamagedRefusal(GetParam().Reason));
    EXPECT_TRUE(recording->Events().empty());
    EXPECT_FALSE(disk->Read(kCluster * 100, bytes));
}

INSTANTIATE_TEST_SUITE_P(Damages, Qcow2L2DamageTest, ::testing::ValuesIn(kL2Damages),
                         [](const auto& info) { return std::string(info.param.Name); });

// Damage that no single L2 table shows, or that one shows only when it is
// read: found by the check of the whole image before the first write, which
// is refused naming it, even where the write's own table is sound (its new
// L1 entry would have changed the disk elsewhere). The disk still reads.
const TDamage kReferenceDamages[] = {
    {"TwoEntriesOnOneDataCluster",
     [](std::string& file) { Put(file, kFirstL2 + 8, 5 * kCluster | (1ull << 63), 8); },
     "cluster 1 of the disk and cluster 3 of the disk share the cluster of the file at 0xa00"},
    {"DataOnTheL1", [](std::string& file) { Put(file, kFirstL2 + 8 * 2, kL1At | (1ull << 63), 8); },
     "its L1 table and cluster 2 of the disk share the cluster of the file at 0x600"},
    {"DataOnTheRefcountTable", [](std::string& file) { Put(file, kFirstL2 + 8, kTableAt, 8); },
     "its refcount table and cluster 1 of the disk share the cluster of the file at 0x200"},
    {"CompressedOnTheHeader",
     [](std::string& file) { Put(file, kFirstL2 + 8, (1ull << 62) | 16, 8); },
     "its header and compressed cluster 1 of the disk share the cluster of the file at 0x0"},
    {"DataOnTheCompressedClusterBytes",
     [](std::string& file) { Put(file, kFirstL2 + 8, 9 * kCluster, 8); },
     "cluster 1 of the disk and compressed cluster 7 of the disk share the cluster of the file "
     "at 0x1200"},
    {"DataOnTheOtherL2Table", [](std::string& file) { Put(file, kFirstL2 + 8, 6 * kCluster, 8); },
     "its L2 table 1 and cluster 1 of the disk share the cluster of the file at 0xc00"},
    {"DataCountedZero", [](std::string& file) { SetQcow2Refcount(file, 5 * kCluster, 0); },
     "cluster 3 of the disk lies in the cluster of the file at 0xa00, whose refcount is 0"},
    {"L2TableCountedZero", [](std::string& file) { SetQcow2Refcount(file, kFirstL2, 0); },
     "its L2 table 0 lies in the cluster of the file at 0x800, whose refcount is 0"},
    {"TwoCompressedCountedOnce",
     [](std::string& file) {
         Put(file, kFirstL2 + 8, GetBig(file, kFirstL2 + 8 * 7, 8), 8); // a copy of cluster 7's
     },
     "the cluster of the file at 0x1000 is used 2 times (first by compressed cluster 1 of the "
     "disk) but its refcount is 1"},
};

class Qcow2ReferenceDamageTest : public ::testing::TestWithParam<TDamage> {};

TEST_P(Qcow2ReferenceDamageTest, RefusesTheFirstWriteNamingTheClustersAndStillReads) {
    std::string file = WithPlacedAndZeroClusters();
    GetParam().Damage(file);
    auto recording = std::make_shared<TRecordingFile>(file);
    auto disk = OpenDisk(recording);
    ASSERT_TRUE(disk);
    EXPECT_FALSE(Qcow2WriteRefusal(*disk)) << "a read-only open checks no more than before";
    const std::error_code error = disk->Write(kCluster * 150, std::string(10, 'w'));
    EXPECT_EQ(error, Qcow2Error(TQcow2Error::DamagedReferences)) << error.message();
    EXPECT_EQ(Qcow2WriteRefusal(*disk).value_or("writable"), DamagedRefusal(GetParam().Reason));
    EXPECT_TRUE(disk->Write(kCluster * 3, std::string(10, 'w')));
    EXPECT_TRUE(recording->Events().empty());
    EXPECT_TRUE(recording->Bytes() == file);
    std::string bytes(kCluster, '\0');
    EXPECT_FALSE(disk->Read(kCluster * 100, bytes));
    EXPECT_TRUE(bytes == std::string(kCluster, '\0'));
}

INSTANTIATE_TEST_SUITE_P(Damages, Qcow2ReferenceDamageTest, ::testing::ValuesIn(kReferenceDamages),
                         [](const auto& info) { return std::string(info.param.Name); });

// Compressed clusters may share a cluster of the file when it counts them
// all; the open for writing then passes, and the write goes through.
TEST(Qcow2References, CompressedClustersSharingACountedClusterAreWritable) {
    std::string file = WithPlacedAndZeroClusters();
    Put(file, kFirstL2 + 8, GetBig(file, kFirstL2 + 8 * 7, 8), 8);
    SetQcow2Refcount(file, 8 * kCluster, 2);
    SetQcow2Refcount(file, 9 * kCluster, 2);
    auto recording = std::make_shared<TRecordingFile>(file);
    auto disk = OpenDisk(recording);
    ASSERT_TRUE(disk);
    EXPECT_EQ(PrepareQcow2Writing(*disk).value_or("writable"), "writable");
    EXPECT_FALSE(disk->Write(kCluster * 150, std::string(10, 'w')));
}

struct TReadOnlyCase {
    const char* Name;
    std::function<void(std::string&)> Make;
    const char* Reason;
    bool WrittenByQemu; // QEMU writes it where this program lacks the feature
};

void PrintTo(const TReadOnlyCase& readOnly, std::ostream* out) {
    *out << readOnly.Name;
}

const TReadOnlyCase kReadOnlyCases[] = {
    {"TwoSnapshots",
     [](std::string& file) {
         // Two snapshot entries of 40 bytes and an id of 1, in a cluster
         // of their own behind the others.
         const std::uint64_t at = file.size();
         file.append(kCluster, '\0');
         SetQcow2Refcount(file, at, 1);
         for (int i = 0; i < 2; ++i) {
             Put(file, at + 48 * i + 12, 1, 2);
             file[at + 48 * i + 40] = static_cast<char>('1' + i);
         }
         Put(file, kQcowSnapshotsField, 2);
         Put(file, kQcowSnapshotsOffsetField, at, 8);
     },
     "it holds 2 internal snapshots, which this program does not keep: QEMU can delete them "
     "first (qemu-img snapshot -d)",
     true},
    {"Dirty", [](std::string& file) { Put(file, kQcowIncompatibleField, 1, 8); },
     "it was not closed cleanly (its dirty bit is set), so its refcounts may be wrong: repair it "
     "first (qemu-img check -r all)",
     true},
    {"Corrupt", [](std::string& file) { Put(file, kQcowIncompatibleField, 2, 8); },
     "QEMU marked it corrupt: repair it first (qemu-img check -r all)", false},
    {"CorruptAndDirty", [](std::string& file) { Put(file, kQcowIncompatibleField, 3, 8); },
     "QEMU marked it corrupt: repair it first (qemu-img check -r all)", false},
};

class Qcow2ReadOnlyTest : public ::testing::TestWithParam<TReadOnlyCase> {};

TEST_P(Qcow2ReadOnlyTest, ReadsButRefusesEveryWriteNamingWhy) {
    std::string file = WithPlacedAndZeroClusters();
    GetParam().Make(file);
    auto recording = std::make_shared<TRecordingFile>(file);
    auto disk = OpenDisk(recording);
    ASSERT_TRUE(disk);
    EXPECT_EQ(Qcow2WriteRefusal(*disk).value_or("writable"), GetParam().Reason);
    EXPECT_TRUE(ReadAll(*disk) == ExpectedOfPlacedAndZero());
    EXPECT_TRUE(disk->Write(kCluster * 3, std::string(10, 'w')));
    EXPECT_TRUE(disk->Write(kCluster * 70, std::string(10, 'w')));
    EXPECT_TRUE(recording->Events().empty());
    // Read here: only writing may be left to QEMU, and the engine's check
    // still holds before it is.
    EXPECT_FALSE(Qcow2LackedFeature(*recording, TImageAccess::Read));
    const std::optional<TLackedFeature> lacked =
        Qcow2LackedFeature(*recording, TImageAccess::ReadWrite);
    EXPECT_EQ(lacked ? lacked->Text : "refused",
              GetParam().WrittenByQemu ? GetParam().Reason : "refused");
    EXPECT_TRUE(!lacked || lacked->Checkable);
    if (GetParam().WrittenByQemu) {
        EXPECT_EQ(Qcow2DamageBeforeQemu(recording, NoParent()).value_or("sound"), "sound");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Qcow2ReadOnlyTest, ::testing::ValuesIn(kReadOnlyCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Written over, the compressed cluster's bytes are freed: both host
// clusters it spans count 0, and the new cluster 1.
TEST(Qcow2Compressed, AWriteOverACompressedClusterFreesTheClustersItSpanned) {
    auto recording = std::make_shared<TRecordingFile>(WithPlacedAndZeroClusters());
    auto disk = OpenDisk(recording);
    ASSERT_TRUE(disk);
    ASSERT_FALSE(disk->Write(kCluster * 7 + 500, std::string(12, 'w')));
    const std::string& file = recording->Bytes();
    EXPECT_EQ(Qcow2RefcountOf(file, 8 * kCluster), 0u);
    EXPECT_EQ(Qcow2RefcountOf(file, 9 * kCluster), 0u);
    const std::uint64_t entry = Qcow2L2EntryAt(file, 7);
    EXPECT_EQ(entry, (1ull << 63) | (10 * kCluster)) << "a standard cluster marked COPIED";
    EXPECT_EQ(Qcow2RefcountOf(file, 10 * kCluster), 1u);
    std::string expected(kCluster, 'C');
    expected.replace(500, 12, std::string(12, 'w'));
    EXPECT_TRUE(file.substr(10 * kCluster, kCluster) == expected);
}

// More L2 tables than the cache holds: it stays within its bound, and a
// table let go is read again (and written through) from the file.
TEST(Qcow2L2Cache, StaysBoundedAndTablesLetGoStillReadAndWrite) {
    constexpr std::uint32_t kBigBits = 16; // 64 KiB clusters: an L2 table covers 512 MB
    constexpr std::uint64_t kBigCluster = std::uint64_t{1} << kBigBits;
    constexpr std::uint64_t kTableSpan = kBigCluster / 8 * kBigCluster;
    constexpr std::uint64_t kTables = 40; // 2.5 MB of L2 tables
    auto recording = std::make_shared<TRecordingFile>(Qcow2File(kTables * kTableSpan, kBigBits));
    std::uint64_t most = 0;
    {
        auto disk = OpenDisk(recording);
        ASSERT_TRUE(disk);
        for (std::uint64_t i = 0; i < kTables; ++i) {
            ASSERT_FALSE(
                disk->Write(i * kTableSpan + 7, std::string(1, static_cast<char>('a' + i))));
            most = std::max(most, Qcow2CachedL2Bytes(*disk));
        }
        for (std::uint64_t i = 0; i < kTables; ++i) {
            std::string byte(1, '\0');
            ASSERT_FALSE(disk->Read(i * kTableSpan + 7, byte));
            EXPECT_EQ(byte[0], static_cast<char>('a' + i)) << "table " << i;
            most = std::max(most, Qcow2CachedL2Bytes(*disk));
        }
        // The first table was let go long ago: written again in place.
        ASSERT_FALSE(disk->Write(7, std::string(1, 'Q')));
        ASSERT_FALSE(disk->Write(kBigCluster + 3, std::string(1, 'R')));
    }
    EXPECT_LE(most, 2u * 1024 * 1024);
    EXPECT_GE(most, 16 * kBigCluster) << "the cache keeps tables at all";
    auto again = OpenDisk(std::make_shared<TRecordingFile>(recording->Bytes()));
    ASSERT_TRUE(again);
    std::string bytes(kBigCluster + 4, '\0');
    ASSERT_FALSE(again->Read(0, bytes));
    EXPECT_EQ(bytes[7], 'Q');
    EXPECT_EQ(bytes[kBigCluster + 3], 'R');
    std::string byte(1, '\0');
    ASSERT_FALSE(again->Read((kTables - 1) * kTableSpan + 7, byte));
    EXPECT_EQ(byte[0], static_cast<char>('a' + kTables - 1));
}

TEST(Qcow2Compressed, AStreamThatDoesNotDecompressFailsTheReadAndTheWrite) {
    std::string file = WithPlacedAndZeroClusters();
    file[kCompressedAt] = '\x07'; // a block type deflate reserves
    auto recording = std::make_shared<TRecordingFile>(file);
    auto disk = OpenDisk(recording);
    ASSERT_TRUE(disk);
    std::string bytes(100, '\0');
    EXPECT_EQ(Qcow2DamageText(*disk), "");
    EXPECT_EQ(disk->Read(kCluster * 7 + 10, bytes), Qcow2Error(TQcow2Error::DamagedCompressed));
    // The cluster's place, then the decoder's own reason.
    EXPECT_EQ(Qcow2DamageText(*disk),
              "compressed cluster 7 of the disk, at 0x1064 in the file: the compressed data is "
              "damaged: a block is of the reserved type");
    EXPECT_EQ(disk->Write(kCluster * 7 + 10, bytes), Qcow2Error(TQcow2Error::DamagedCompressed));
    EXPECT_TRUE(recording->Events().empty());
}

TEST(Qcow2Refcounts, AWriteIntoASharedClusterOrThroughASharedTableIsRefused) {
    for (const bool sharedTable : {false, true}) {
        SCOPED_TRACE(sharedTable ? "shared L2 table" : "shared data cluster");
        std::string file = WithPlacedAndZeroClusters();
        SetQcow2Refcount(file, sharedTable ? kFirstL2 : kFirstL2 + kCluster, 2);
        auto recording = std::make_shared<TRecordingFile>(file);
        auto disk = OpenDisk(recording);
        ASSERT_TRUE(disk);
        const std::uint64_t at = sharedTable ? kCluster * 5 : kCluster * 3;
        EXPECT_EQ(disk->Write(at, std::string(10, 'w')), Qcow2Error(TQcow2Error::SharedCluster));
        EXPECT_TRUE(recording->Events().empty());
    }
}

// A cut addition may leave clusters counted past the file's end: they are
// passed over, never taken a second time.
TEST(Qcow2Refcounts, ClustersPastTheFilesEndThatAreCountedAreNotTaken) {
    std::string file = WithPlacedAndZeroClusters();
    const std::uint64_t end = file.size();
    SetQcow2Refcount(file, end, 1);
    SetQcow2Refcount(file, end + kCluster, 1);
    auto recording = std::make_shared<TRecordingFile>(file);
    auto disk = OpenDisk(recording);
    ASSERT_TRUE(disk);
    ASSERT_FALSE(disk->Write(kCluster * 5, std::string(10, 'w')));
    EXPECT_EQ(Qcow2L2EntryAt(recording->Bytes(), 5) & ~(1ull << 63), end + 2 * kCluster);
    EXPECT_EQ(Qcow2RefcountOf(recording->Bytes(), end), 1u);
    EXPECT_EQ(Qcow2RefcountOf(recording->Bytes(), end + 2 * kCluster), 1u);
}

TEST(Qcow2Features, AutoclearBitsAreClearedBeforeTheFirstWriteAndNothingElseOfTheHeader) {
    std::string file = WithPlacedAndZeroClusters();
    Put(file, kQcowAutoclearField, 0x8000000000000003ull, 8);
    auto recording = std::make_shared<TRecordingFile>(file);
    auto disk = OpenDisk(recording);
    ASSERT_TRUE(disk);
    ASSERT_FALSE(disk->Write(kCluster * 3, std::string(10, 'w')));
    ASSERT_FALSE(recording->Events().empty());
    EXPECT_EQ(recording->Events().front().Offset, 0u);
    EXPECT_TRUE(recording->Events()[1].Flush) << "the header reaches the medium first";
    std::string header = recording->Bytes().substr(0, kCluster);
    EXPECT_EQ(GetBig(header, kQcowAutoclearField, 8), 0u);
    Put(header, kQcowAutoclearField, 0x8000000000000003ull, 8);
    EXPECT_TRUE(header == file.substr(0, kCluster));
}

TEST(Qcow2Backing, ClustersNotInTheChildAreTheParentsAndPastItsEndZeros) {
    // The parent is shorter than the child: its last 8 KB read as zeros.
    std::string parentBytes(kDiskSize - 8192, '\0');
    for (std::size_t i = 0; i < parentBytes.size(); ++i)
        parentBytes[i] = static_cast<char>('a' + i % 23);
    auto parent = std::make_shared<TParentDisk>(parentBytes);
    std::string file = WithPlacedAndZeroClusters();
    const std::string name = "../base images/win98.img";
    file.replace(200, name.size(), name);
    Put(file, kQcowBackingOffsetField, 200, 8);
    Put(file, kQcowBackingSizeField, name.size());
    std::vector<std::string> asked;
    TParentOpener opener =
        [&](const std::string& wanted) -> std::variant<std::shared_ptr<const TDisk>, std::string> {
        asked.push_back(wanted);
        return std::shared_ptr<const TDisk>(parent);
    };
    auto recording = std::make_shared<TRecordingFile>(file);
    std::string expected = parentBytes;
    expected.resize(kDiskSize, '\0');
    expected.replace(3 * kCluster, kCluster, std::string(kCluster, 'A'));
    expected.replace(7 * kCluster, kCluster, std::string(kCluster, 'C'));
    expected.replace(100 * kCluster, kCluster,
                     std::string(kCluster, '\0')); // zeros, not the parent's
    {
        auto disk = OpenDisk(recording, opener);
        ASSERT_TRUE(disk);
        EXPECT_EQ(asked, std::vector<std::string>{name});
        EXPECT_TRUE(ReadAll(*disk) == expected);
        // Into a cluster of the parent's, and one past its end.
        for (std::uint64_t at : {kCluster * 20 + 100, kDiskSize - 300}) {
            ASSERT_FALSE(disk->Write(at, std::string(50, 'W')));
            expected.replace(at, 50, std::string(50, 'W'));
        }
        EXPECT_TRUE(ReadAll(*disk) == expected);
    }
    EXPECT_TRUE(parent->Bytes() == parentBytes);
    EXPECT_EQ(parent->Writes(), 0);
    auto reopened = OpenDisk(std::make_shared<TRecordingFile>(recording->Bytes()), opener);
    ASSERT_TRUE(reopened);
    EXPECT_TRUE(ReadAll(*reopened) == expected);
}

TEST(Qcow2Backing, AParentThatCannotBeOpenedRefusesTheChildInTheOpenersWords) {
    std::string file = Qcow2File(kDiskSize, kBits);
    file.replace(200, 8, "base.img");
    Put(file, kQcowBackingOffsetField, 200, 8);
    Put(file, kQcowBackingSizeField, 8);
    auto opened = OpenQcow2Disk(
        std::make_shared<TRecordingFile>(file),
        [](const std::string& name) -> std::variant<std::shared_ptr<const TDisk>, std::string> {
            return "no such parent as '" + name + "'";
        });
    ASSERT_TRUE(std::holds_alternative<std::string>(opened));
    EXPECT_EQ(std::get<std::string>(opened), "no such parent as 'base.img'");
}

class Qcow2FaultTest : public ::testing::TestWithParam<TFaultCase> {};

// A write that adds a cluster and an L2 table fails at each of its writes
// (or flushes) in turn, or finds the device full from there on. The
// failure is reported, the image opens and reads as before (or, once its
// L1 entry is in, as after), and takes the write again.
TEST_P(Qcow2FaultTest, AFailureAnywhereInAnAdditionLeavesTheOldDiskOrTheNew) {
    TScratchFolder scratch;
    const fs::path image = scratch / "disk.qcow2";
    const std::string previousFile = WithPlacedAndZeroClusters();
    const std::string before = ExpectedOfPlacedAndZero();
    const std::uint64_t newAt = kCluster * 150 + 100;
    const std::string newBytes(200, 'N');
    std::string after = before;
    after.replace(newAt, newBytes.size(), newBytes);
    auto open = [&] { return OpenContainer(image, TFileAccess::ReadWrite); };

    int steps = 0;
    {
        WriteBytes(image, previousFile);
        auto counting = OpenFaultyContainer(image, GetParam().Fault, -1);
        auto disk = OpenDisk(counting);
        ASSERT_TRUE(disk);
        ASSERT_FALSE(disk->Write(newAt, newBytes));
        steps = GetParam().Fault == TFault::FailFlush ? counting->Flushes() : counting->Writes();
        // The cluster, two refcounts, the L2 table, the L1 entry; four flushes.
        ASSERT_EQ(steps, GetParam().Fault == TFault::FailFlush ? 4 : 5);
    }
    for (int at = 1; at <= steps; ++at) {
        SCOPED_TRACE("failing at " + std::to_string(at));
        WriteBytes(image, previousFile);
        auto faulty = OpenFaultyContainer(image, GetParam().Fault, at);
        auto disk = OpenDisk(faulty);
        ASSERT_TRUE(disk);
        EXPECT_TRUE(disk->Write(newAt, newBytes));
        EXPECT_TRUE(disk->Write(kCluster * 3, std::string(1, 'x'))) << "a broken disk goes on";
        disk.reset();
        auto reopened = OpenDisk(open());
        ASSERT_TRUE(reopened);
        const std::string now = ReadAll(*reopened);
        const bool l1Written = GetParam().Fault == TFault::FailFlush && at == 4;
        EXPECT_TRUE(now == (l1Written ? after : before))
            << "neither the old disk nor, once its L1 entry is in, the new one";
        ASSERT_FALSE(reopened->Write(newAt, newBytes));
        ASSERT_FALSE(reopened->Flush());
        EXPECT_TRUE(ReadAll(*reopened) == after);
        reopened.reset();
        auto last = OpenDisk(open());
        ASSERT_TRUE(last);
        EXPECT_TRUE(ReadAll(*last) == after);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, Qcow2FaultTest, ::testing::ValuesIn(kFaultCases),
                         FaultCaseName<::testing::TestParamInfo<TFaultCase>>);

struct TCutCase {
    const char* Name;
    TWrite Write;
};

void PrintTo(const TCutCase& cutCase, std::ostream* out) {
    *out << cutCase.Name;
}

const TCutCase kCutCases[] = {
    {"ANewClusterAndL2Table", {kCluster * 150 + 512 - 100, 300, 'n'}},
    {"ANewClusterInATable", {kCluster * 5 + 100, 50, 'z'}},
    {"ThePreallocatedZeroCluster", {kCluster * 100 + 10, 30, 'p'}},
    {"TheCompressedCluster", {kCluster * 7 + 10, 30, 'c'}},
};

class Qcow2PowerCutTest : public ::testing::TestWithParam<TCutCase> {};

// The write is recorded; then every state the medium may hold after a cut
// is put together: each flush a point the medium has reached, and of the
// writes since the last flush any sectors, in any combination. Each state
// opens, and each cluster of its disk reads as it was or as written.
TEST_P(Qcow2PowerCutTest, EveryStateACutCanLeaveOpensWithEachClusterOldOrNew) {
    const std::string before = WithPlacedAndZeroClusters();
    const std::string oldDisk = ExpectedOfPlacedAndZero();
    auto recording = std::make_shared<TRecordingFile>(before);
    const TWrite& write = GetParam().Write;
    {
        auto disk = OpenDisk(recording);
        ASSERT_TRUE(disk);
        ASSERT_FALSE(disk->Write(write.Offset, std::string(write.Length, write.Fill)));
        ASSERT_FALSE(disk->Flush());
    }
    std::string newDisk = oldDisk;
    newDisk.replace(write.Offset, write.Length, std::string(write.Length, write.Fill));
    std::string why;
    const std::optional<std::string> written = DiskOfFile(recording->Bytes(), &why);
    ASSERT_TRUE(written) << why;
    ASSERT_TRUE(*written == newDisk) << "the write itself did not read back";

    const int states = ForEachCutState(
        before, *recording,
        [&](const std::string& state) {
            const std::optional<std::string> reads = DiskOfFile(state, &why);
            ASSERT_TRUE(reads) << why;
            for (std::uint64_t at = 0; at < kDiskSize; at += kCluster)
                ASSERT_TRUE(reads->compare(at, kCluster, oldDisk, at, kCluster) == 0 ||
                            reads->compare(at, kCluster, newDisk, at, kCluster) == 0)
                    << "cluster " << at / kCluster << " is neither as it was nor as written";
        },
        16);
    EXPECT_GT(states, 2);
}

INSTANTIATE_TEST_SUITE_P(Writes, Qcow2PowerCutTest, ::testing::ValuesIn(kCutCases),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace quorbin
