// The disk inside a VMDK read and written by us: writes read back with the
// redundant tables kept equal and the CID renewed once, zeroed grains, a
// child over its parent, a table of damaged headers and descriptors refused
// with the files unchanged, extent names outside the descriptor's folder
// refused before anything is opened, a grain addition failing at each of
// its steps, and every state a power cut can leave.
#include "cut_states.h"
#include "disk_writes.h"
#include "fault_file.h"
#include "file_disk.h"
#include "opened_disks.h"
#include "recording_file.h"
#include "vdi_images.h"
#include "vmdk_disk.h"
#include "vmdk_images.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace quorbin {
namespace {

using namespace test;

// Sizes inside a VMDK header, directory or table entry count sectors, while the disk calls take
// bytes, so the tests multiply or divide by this to go between the two.
constexpr std::uint64_t kSector = 512;
// 8192 sectors in grains of 8 are 1024 grains, and a table holds 512 entries. Grains 0 to 511 thus
// lie in the first table and 512 to 1023 in the second. The grain numbers 600 and 700 used below
// are there to land in the second.
constexpr std::uint64_t kSectors = 8192; // a disk of 4 MB: two grain tables of 8-sector grains
constexpr std::uint64_t kDiskSize = kSectors * kSector;
// 4096 bytes, the grain of the layouts with 8 sectors to a grain. In the layouts of one-sector
// grains it is only a convenient step, and spans eight grains.
constexpr std::uint64_t kGrainBytes = 8 * kSector;

// The default opener for tests whose VMDK has no outside extents. Being asked at all fails the
// test, so each test that leaves the default also checks that no extent is opened. The returned
// text lets the code under test finish its refusal instead of stopping the run.
TVmdkExtentOpener NoExtents() {
    return
        [](const std::string& name) -> std::variant<std::shared_ptr<TContainerFile>, std::string> {
            ADD_FAILURE() << "opened the extent " << name;
            return std::string("no extent here");
        };
}

// The counterpart for parents: a disk without a parent must not ask for one, and a request is
// reported as a failure of the running test.
TParentOpener NoParent() {
    return [](const std::string& name) -> std::variant<std::shared_ptr<const TDisk>, std::string> {
        ADD_FAILURE() << "opened the parent " << name;
        return std::string("no parent here");
    };
}

// Gives back the bare result, a disk or the reason for refusing it. Tests of refusals use this
// one, since they need the reason and, through the file they passed in, the record of what was
// written.
std::variant<std::unique_ptr<TDisk>, std::string>
Open(std::shared_ptr<TContainerFile> file, const TVmdkExtentOpener& extents = NoExtents(),
     const TParentOpener& parent = NoParent()) {
    return OpenVmdkDisk(std::move(file), extents, parent);
}

// For files that must open. A refusal ends up as a test failure, but the caller still has to check
// the pointer with ASSERT_TRUE before using it.
std::unique_ptr<TDisk> OpenOk(std::shared_ptr<TContainerFile> file,
                              const TParentOpener& parent = NoParent()) {
    return DiskOrFailure(Open(std::move(file), NoExtents(), parent));
}

// The disk a VMDK file in memory reads as, or nothing when it does not
// open (the reason in `why`).
std::optional<std::string> DiskOfFile(const std::string& file, std::string* why,
                                      const TParentOpener& parent = NoParent()) {
    // The bytes go into a new file object, so the answer rests on what was stored and not on
    // anything an earlier disk object still held in memory.
    return DiskBytesOrWhy(Open(std::make_shared<TRecordingFile>(file), NoExtents(), parent), why);
}

// Cuts the descriptor's room at its first NUL, the padding behind the text. When the text fills
// the room, find gives npos and the whole room comes back.
std::string DescriptorOf(const std::string& file) {
    std::string text = file.substr(kVmdkDescriptorAt * kSector, kVmdkDescriptorSectors * kSector);
    return text.substr(0, text.find('\0'));
}

// The name becomes the test's suffix, so it must be unique in its list and made of characters that
// GoogleTest accepts, letters and digits here.
struct TLayoutCase {
    const char* Name;
    TSparseVmdk Layout;
};

// The three flags are the redundant tables, the mark for zeroed grains, and whether the grain
// tables exist from the start. Without them the first write to a region has to add its table as
// well as its grain. One-sector grains make 8192 grains, which need 16 tables in place of 2.
const TLayoutCase kLayouts[] = {
    {"TablesInPlace", SparseLayout(kSectors, 8, true, false, true)},
    {"NoTablesYet", SparseLayout(kSectors, 8, true, false, false)},
    {"NoRedundantCopy", SparseLayout(kSectors, 8, false, false, false)},
    {"GrainsOfOneSector", SparseLayout(kSectors, 1, true, false, false)},
};

// The order matters, as later writes meet grains the earlier ones placed. With 4096-byte grains,
// 'g' starts at byte 4000 of grain 7 and puts 96 bytes there, 4096 in grain 8 and 4000 in grain 9;
// 'h' then overwrites the first 700 bytes of grain 8 where they lie. 'c' puts ten bytes in grain
// 511 and ten in grain 512, so both tables change for one call.
const std::vector<TWrite> kWrites = {
    {kGrainBytes * 3 + 700, 10, 'a'},
    {kGrainBytes * 5 - 100, 300, 'b'}, // across two grains
    {kGrainBytes * 512 - 10, 20, 'c'}, // across the two tables
    {kGrainBytes + 10, 20, 'd'},       // two pieces of one grain
    {kGrainBytes + 100, 20, 'e'},
    {kDiskSize - 1, 1, 'f'},
    {kGrainBytes * 7 + 4000, 2 * kGrainBytes, 'g'}, // three grains, then in place
    {kGrainBytes * 8, 700, 'h'},
};

class VmdkWriteTest : public ::testing::TestWithParam<TLayoutCase> {};

// Runs the same writes over each layout and compares three views: the open disk, the disk opened
// again from the stored bytes, and the raw structures in the file.
TEST_P(VmdkWriteTest, WritesReadBackTheRedundantTablesFollowAndTheCidChangesOnce) {
    const std::string empty = SparseVmdkFile(GetParam().Layout);
    auto recording = std::make_shared<TRecordingFile>(empty);
    // A plain model of the disk. Each write is applied to it as well, and the reads are compared
    // with it.
    std::string expected(kDiskSize, '\0');
    {
        // The inner scope ends the disk before the file is examined, so anything it might do on
        // closing is already in the recorded bytes.
        auto disk = OpenOk(recording);
        ASSERT_TRUE(disk);
        ASSERT_EQ(disk->Size(), kDiskSize);
        // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both 4 MB strings when they
        // differ.
        EXPECT_TRUE(ReadAll(*disk) == expected);
        // A failed ASSERT in the helper returns only from the helper. This wrapper stops the test
        // too, so that it does not go on with a model and a disk that have parted.
        ASSERT_NO_FATAL_FAILURE(ApplyWrites(*disk, kWrites, expected));
        // Write, Read and Flush give an error code, which is true on failure. ASSERT_FALSE
        // therefore means that the call succeeded.
        ASSERT_FALSE(disk->Flush());
        EXPECT_TRUE(ReadAll(*disk) == expected);
    }
    const std::string& file = recording->Bytes();
    std::string why;
    // Reading through the open disk could hide an entry that was never stored; a second opening
    // finds grains only through the tables in the file.
    const std::optional<std::string> reopened = DiskOfFile(file, &why);
    ASSERT_TRUE(reopened) << why;
    EXPECT_TRUE(*reopened == expected);
    // The layout without a redundant copy has no second set of tables to compare.
    if (GetParam().Layout.Redundant) {
        EXPECT_TRUE(GrainEntriesOf(file, true) == GrainEntriesOf(file, false))
            << "the redundant tables differ from the main ones";
    }
    // The header as it was; the descriptor but for a new CID of as many
    // digits.
    EXPECT_TRUE(file.substr(0, 512) == empty.substr(0, 512));
    const std::string before = DescriptorOf(empty);
    const std::string after = DescriptorOf(file);
    // Found in the old descriptor and used for the new one too. That holds because the sizes are
    // equal and the CID is replaced by one of the same eight digits, so nothing behind it moves.
    const std::size_t cidAt = before.find(kVmdkTestCid);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_NE(after.substr(cidAt, 8), kVmdkTestCid);
    // The text in front of the CID and the text behind it are joined and compared, which leaves
    // out just the eight digits that should differ.
    EXPECT_EQ(after.substr(0, cidAt) + after.substr(cidAt + 8),
              before.substr(0, cidAt) + before.substr(cidAt + 8));
    // Counts the writes that start at the CID's first digit. Eight writes went through one opened
    // disk, and they share a single renewal.
    int cidWrites = 0;
    for (const TRecordingFile::TEvent& event : recording->Events())
        cidWrites += !event.Flush && event.Offset == kVmdkDescriptorAt * kSector + cidAt;
    EXPECT_EQ(cidWrites, 1);
}

// The layout's name replaces the default numeric suffix, so a failure tells which layout it
// belongs to.
INSTANTIATE_TEST_SUITE_P(Layouts, VmdkWriteTest, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(VmdkGrains, AZeroedGrainReadsAsZerosAndAWriteGivesItAGrainOfItsOwn) {
    // Both the redundant tables and the mark for zeroed grains are on, and the tables are in
    // place. The only thing the later write should add to the file is one grain.
    TSparseVmdk layout = SparseLayout(kSectors, 8, true, true, true);
    std::string file = SparseVmdkFile(layout);
    // Grain 2 placed, full of 'X'; grain 3 marked zeroed, with 'Y's left
    // behind the end where no entry points.
    const std::uint64_t placed = file.size() / kSector;
    // The two grains go to the end of the file: the 'X's at sector `placed`, the 'Y's eight
    // sectors behind. Should the write to grain 3 take up leftover bytes instead of zeros, 'Y's
    // would show around the new text.
    file += std::string(kGrainBytes, 'X') + std::string(kGrainBytes, 'Y');
    // Both copies get the same entries, so the file starts with its tables in agreement.
    for (bool redundant : {false, true}) {
        const std::uint64_t directory =
            GetLittle(file, redundant ? kVmdkRedundantDirectoryField : kVmdkDirectoryField, 8);
        // The directory's first entry is the sector of table 0, which covers grains 0 to 511 and
        // so both grains edited here.
        const std::uint64_t table = GetLittle(file, directory * kSector, 4);
        PutLittle(file, table * kSector + 4 * 2, placed, 4);
        // With the header's flag set, an entry of 1 means a grain of zeros and not a grain stored
        // at sector 1.
        PutLittle(file, table * kSector + 4 * 3, 1, 4);
    }
    auto recording = std::make_shared<TRecordingFile>(file);
    auto disk = OpenOk(recording);
    ASSERT_TRUE(disk);
    std::string expected(kDiskSize, '\0');
    expected.replace(2 * kGrainBytes, kGrainBytes, std::string(kGrainBytes, 'X'));
    EXPECT_TRUE(ReadAll(*disk) == expected);
    // Two bytes at offset 100 of a grain that has no room of its own yet. The other 4094 bytes of
    // the new grain have to be stored as zeros.
    ASSERT_FALSE(disk->Write(3 * kGrainBytes + 100, std::string("zz")));
    expected.replace(3 * kGrainBytes + 100, 2, "zz");
    EXPECT_TRUE(ReadAll(*disk) == expected);
    std::string why;
    const std::optional<std::string> reopened = DiskOfFile(recording->Bytes(), &why);
    ASSERT_TRUE(reopened) << why;
    EXPECT_TRUE(*reopened == expected) << "the zeroed grain's write took other bytes around it";
    // Growth by exactly 4096 bytes shows that one grain was added, and that neither a table nor a
    // second grain came with it.
    EXPECT_EQ(recording->Bytes().size(), file.size() + kGrainBytes);

    // Without the flag, an entry of 1 is a grain at sector 1: the descriptor.
    PutLittle(file, kVmdkFlagsField, 3, 4);
    // `file` is still the image as built above, since the disk wrote to the recording's bytes.
    // Only the flag differs from the image that opened before.
    EXPECT_FALSE(DiskOfFile(file, &why));
    EXPECT_EQ(why, "its grain 3 overlaps its descriptor");
}

TEST(VmdkDisk, ReadsAndWritesOutsideTheDiskAreRefused) {
    auto disk = OpenOk(std::make_shared<TRecordingFile>(SparseVmdkFile(kLayouts[0].Layout)));
    ASSERT_TRUE(disk);
    std::string bytes(2, '\0');
    // Two bytes from the last byte on end one past the disk. A range that starts inside but ends
    // outside is refused as a whole.
    EXPECT_TRUE(disk->Read(kDiskSize - 1, bytes));
    EXPECT_TRUE(disk->Write(kDiskSize - 1, bytes));
    // The offset is 2^64 - 1, and adding the length of 2 wraps round to 1. A check that compared
    // the sum with the size would let this through.
    EXPECT_TRUE(disk->Write(~std::uint64_t{0}, bytes));
}

// A change made to a good file, and the reason it is then refused.
struct TDamage {
    // Names the test and is what PrintTo shows for the case.
    const char* Name;
    // Changes the bytes of a good file in place. It may also make the file longer, as the case of
    // two grains in one place does.
    std::function<void(std::string& file)> Damage;
    std::string Reason;
    bool Lacked = false; // a feature this program lacks, which QEMU opens, not damage
};

// GoogleTest finds this by the parameter's type and prints the name with it, where it would
// otherwise print the struct's raw bytes.
void PrintTo(const TDamage& damage, std::ostream* out) {
    *out << damage.Name;
}

// The places below are worked out from this layout, so it has to be defined in front of them:
// objects of one source file are initialised in the order in which they stand.
const TSparseVmdk kDamageLayout = SparseLayout(kSectors, 8, true, false, true);
// Where the good file's structures lie, in sectors.
const std::uint64_t kRedundantDirectory = RedundantDirectoryAt(kDamageLayout);
// The main directory. The redundant directory and tables have their own places, and the cases
// below point the one into the other to make them overlap.
const std::uint64_t kDirectory = DirectoryAt(kDamageLayout);
// The directory's two entries take 8 bytes and fit in one sector, so the first table starts in the
// next.
const std::uint64_t kFirstTable = kDirectory + 1;

void Put(std::string& file, std::size_t at, std::uint64_t value, int width) {
    PutLittle(file, at, value, width);
}
// Each table is 512 entries of 4 bytes, thus 4 sectors. Grain 700 is in table 1, so its entry lies
// 4 sectors behind kFirstTable, at index 188 and byte 752. The redundant table keeps its old
// entry.
void PutMainEntry(std::string& file, std::uint64_t grain, std::uint64_t sector) {
    Put(file, (kFirstTable + grain / 512 * 4) * kSector + 4 * (grain % 512), sector, 4);
}
// Replaces the first match and writes the whole room back, padded with NULs, so a shorter text
// leaves nothing of the old one behind and the structures after it stay in place. A missing `from`
// fails the test, but returns only from this function.
void ReplaceInDescriptor(std::string& file, const std::string& from, const std::string& to) {
    std::string text = DescriptorOf(file);
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    text.resize(kVmdkDescriptorSectors * kSector, '\0');
    file.replace(kVmdkDescriptorAt * kSector, text.size(), text);
}

// Each case starts from the same good file and expects one exact reason. Where a change would
// break a second rule too, the case adjusts that as well or pins down which reason comes first.
const TDamage kDamages[] = {
    {"AVersionOfFour", [](std::string& f) { Put(f, kVmdkVersionField, 4, 4); },
     "its sparse extent version 4 is not 1, 2 or 3"},
    {"AnUnknownRequiredFlag", [](std::string& f) { Put(f, kVmdkFlagsField, 3 | 8, 4); },
     "its header sets flags 0x8 of features this program does not know"},
    {"LineEndsChangedByATextTransfer", [](std::string& f) { f[75] = '\n'; },
     "its header's line-end test bytes were changed, as by a transfer in text mode"},
    {"ACompressionAlgorithmWithoutTheFlag",
     [](std::string& f) { Put(f, kVmdkCompressionField, 1, 2); },
     "its header's compression flag and algorithm disagree"},
    {"GrainsOfThreeSectors", [](std::string& f) { Put(f, kVmdkGrainSizeField, 3, 8); },
     "its grain size of 3 sectors is not a power of two from 1 to 2048"},
    {"GrainsOfNoSectors", [](std::string& f) { Put(f, kVmdkGrainSizeField, 0, 8); },
     "its grain size of 0 sectors is not a power of two from 1 to 2048"},
    {"GrainsOf2MB", [](std::string& f) { Put(f, kVmdkGrainSizeField, 4096, 8); },
     "its grain size of 4096 sectors is not a power of two from 1 to 2048", true},
    {"GrainsOf2MBInTablesOf256Entries",
     [](std::string& f) {
         // Grains of 4096 sectors alone count as a feature this program lacks. Together with
         // tables of 256 entries the file is damaged, and the reason must be the tables and not
         // the grain size.
         Put(f, kVmdkGrainSizeField, 4096, 8);
         Put(f, kVmdkEntriesPerTableField, 256, 4);
     },
     "its grain tables have 256 entries, not 512"},
    {"GrainsOf2GB", [](std::string& f) { Put(f, kVmdkGrainSizeField, 1u << 22, 8); },
     "its grain size of 4194304 sectors is not a power of two from 1 to 2048"},
    {"MoreGrainsThanHeld",
     [](std::string& f) {
         // With one-sector grains the capacity in sectors equals the number of grains, so 33554433
         // is one more than 32 * 1024 * 1024.
         Put(f, kVmdkGrainSizeField, 1, 8);
         Put(f, kVmdkCapacityField, (32u << 20) + 1, 8);
     },
     "its capacity of 33554433 sectors has more grains than this program holds", true},
    {"TablesOf256Entries", [](std::string& f) { Put(f, kVmdkEntriesPerTableField, 256, 4); },
     "its grain tables have 256 entries, not 512"},
    {"ACapacityOffTheDescriptors",
     [](std::string& f) { Put(f, kVmdkCapacityField, kSectors * 2, 8); },
     "its descriptor gives its extent 8192 sectors, its header 16384"},
    {"AnOverflowingCapacity",
     [](std::string& f) { Put(f, kVmdkCapacityField, ~std::uint64_t{0} / 2, 8); },
     "its capacity of 9223372036854775807 sectors is too large"},
    {"ADirectoryOutsideTheFile", [](std::string& f) { Put(f, kVmdkDirectoryField, 1u << 20, 8); },
     "its grain directory of 2 entries lies outside the file"},
    {"ADirectoryInTheHeader", [](std::string& f) { Put(f, kVmdkDirectoryField, 0, 8); },
     "its grain directory overlaps its header"},
    {"ADirectoryOnTheDescriptor", [](std::string& f) { Put(f, kVmdkDirectoryField, 5, 8); },
     "its grain directory overlaps its descriptor"},
    {"ADirectoryTooSmallForTheCapacity",
     [](std::string& f) {
         // 600 tables' worth of entries run over the directory's sector.
         Put(f, kVmdkCapacityField, 600 * 512 * 8, 8);
         // The descriptor has to give the new size too, or the two sizes would disagree. 600
         // entries of 4 bytes are 2400 bytes, five sectors, while table 0 begins one sector behind
         // its directory.
         ReplaceInDescriptor(f, "RW 8192 ", "RW 2457600 ");
     },
     "its redundant grain table 0 overlaps its redundant grain directory"},
    {"ATableOutsideTheFile", [](std::string& f) { Put(f, kDirectory * kSector + 4, 1u << 20, 4); },
     "its grain table 1 lies outside the file"},
    {"ATableOnTheRedundantDirectory",
     [](std::string& f) { Put(f, kDirectory * kSector + 4, kRedundantDirectory, 4); },
     "its grain table 1 overlaps its redundant grain directory"},
    {"TwoTablesInOnePlace",
     [](std::string& f) { Put(f, kDirectory * kSector + 4, kFirstTable, 4); },
     "its grain table 1 overlaps its grain table 0"},
    {"AGrainOutsideTheFile", [](std::string& f) { PutMainEntry(f, 9, 1u << 20); },
     "its grain 9 lies outside the file"},
    {"AGrainOnATable", [](std::string& f) { PutMainEntry(f, 9, kRedundantDirectory + 3); },
     "its grain 9 overlaps its redundant grain table 0"},
    {"TwoGrainsInOnePlace",
     [](std::string& f) {
         // Room for both entries inside the file, so that the overlap is the only thing wrong and
         // neither grain is refused for lying outside.
         f += std::string(2 * kGrainBytes, 'G');
         // The first of the 16 new sectors; grain 9 covers the first eight of them.
         PutMainEntry(f, 9, f.size() / kSector - 16);
         // Four sectors into grain 9. Grain 700 shares its first four sectors with it and still
         // ends four sectors before the end of the file.
         PutMainEntry(f, 700, f.size() / kSector - 12);
     },
     "its grain 700 overlaps its grain 9"},
    {"ADescriptorRoomOutsideTheFile",
     [](std::string& f) { Put(f, kVmdkDescriptorSizeField, 1u << 20, 8); },
     "its descriptor lies outside the file"},
    {"NoDescriptor", [](std::string& f) { Put(f, kVmdkDescriptorOffsetField, 0, 8); },
     "it is an extent without a descriptor: open the VMDK that names it instead"},
    {"ADescriptorLineWithoutAnEnd",
     [](std::string& f) {
         // Copied out before the change, since its length gives the place of the last line's
         // newline.
         std::string text = DescriptorOf(f);
         // The newline becomes a space, so the text now runs into the NUL padding in the middle of
         // a line.
         f[kVmdkDescriptorAt * kSector + text.size() - 1] = ' ';
     },
     "line 11 of its descriptor has no end"},
    {"ADescriptorThatFillsItsRoomWithoutAnEnd",
     [](std::string& f) {
         // Fills the padding with '#', so that no NUL is left in the room. The new line is the
         // twelfth, and it ends with the room itself rather than with a newline or a NUL.
         std::fill_n(f.begin() + kVmdkDescriptorAt * kSector + DescriptorOf(f).size(),
                     kVmdkDescriptorSectors * kSector - DescriptorOf(f).size(), '#');
     },
     "line 12 of its descriptor has no end"},
    {"AnUnknownCreateType",
     [](std::string& f) { ReplaceInDescriptor(f, "monolithicSparse", "vmfsSparse"); },
     "its createType 'vmfsSparse' is not one this program reads", true},
    {"ACreateTypeNobodyKnows",
     [](std::string& f) { ReplaceInDescriptor(f, "monolithicSparse", "monolithicSquashed"); },
     "its createType 'monolithicSquashed' is not one this program reads"},
    {"AnEmbeddedDescriptorNamingAFlatExtent",
     [](std::string& f) { ReplaceInDescriptor(f, "SPARSE \"test.vmdk\"", "FLAT \"test.vmdk\" 0"); },
     "its embedded descriptor names other extents than the file itself"},
    {"AParentWithoutAName",
     [](std::string& f) { ReplaceInDescriptor(f, "parentCID=ffffffff", "parentCID=12345678"); },
     "it has a parent, but does not name its file"},
};

class VmdkDamageTest : public ::testing::TestWithParam<TDamage> {};

// Two questions are asked of each damaged file: why the disk does not open, and whether that is
// damage or a feature another reader may have.
TEST_P(VmdkDamageTest, IsRefusedWithWhatIsWrongAndTheFileUntouched) {
    std::string file = SparseVmdkFile(kDamageLayout);
    std::string why;
    // The file must open before it is changed; otherwise a refusal would prove nothing about the
    // damage.
    ASSERT_TRUE(DiskOfFile(file, &why)) << why;
    GetParam().Damage(file);
    auto recording = std::make_shared<TRecordingFile>(file);
    // Opened through Open and not DiskOfFile, because the recording is needed afterwards to see
    // that nothing was written.
    auto opened = Open(recording);
    ASSERT_TRUE(std::holds_alternative<std::string>(opened));
    EXPECT_EQ(std::get<std::string>(opened), GetParam().Reason);
    // The events are writes and flushes, so an empty list rules out a write that puts the same
    // bytes back, which comparing the contents would miss.
    EXPECT_TRUE(recording->Events().empty());
    EXPECT_TRUE(recording->Bytes() == file);
    // A lacked feature leaves the image to QEMU's view on Linux; damage never.
    const std::optional<TLackedFeature> lacked =
        VmdkLackedFeature(*recording, TImageAccess::ReadWrite);
    // Both sides become a text: the reason for a lacked feature, "damage" otherwise. One
    // comparison then covers a feature taken for damage, damage taken for a feature, and a wrong
    // reason.
    EXPECT_EQ(lacked ? lacked->Text : "damage",
              GetParam().Lacked ? GetParam().Reason : std::string("damage"));
    // The && keeps the empty optional from being read; the damaged files, for which nothing is
    // lacked, pass here.
    EXPECT_FALSE(lacked && lacked->Checkable);
}

INSTANTIATE_TEST_SUITE_P(Damages, VmdkDamageTest, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.Name); });

// Descriptors by themselves: what a descriptor file (not embedded) may not
// hold, each refused with its reason.
struct TDescriptorCase {
    // These cases have no binary header around them: the text is the whole file.
    const char* Name;
    std::string Text;
    std::string Reason;
    bool Lacked = false; // a feature this program lacks, which QEMU opens, not damage
};

void PrintTo(const TDescriptorCase& descriptor, std::ostream* out) {
    *out << descriptor.Name;
}

std::string Descriptor(const std::string& extents, const std::string& settings = "") {
    return "# Disk DescriptorFile\nversion=1\nCID=12345678\nparentCID=ffffffff\n"
           "createType=\"twoGbMaxExtentSparse\"\n" +
           settings + extents + "ddb.adapterType = \"ide\"\n";
}

const TDescriptorCase kDescriptors[] = {
    {"NoVersion", "CID=1\ncreateType=\"monolithicFlat\"\nRW 1 ZERO\n",
     "its descriptor gives no version"},
    {"AVersionOfNine", "version=9\n", "its descriptor's version '9' is not 1, 2 or 3"},
    {"NoCid", "version=1\ncreateType=\"monolithicFlat\"\nRW 1 ZERO\n",
     "its descriptor gives no CID"},
    {"ACidOfNineDigits", "version=1\nCID=123456789\n",
     "line 2 of its descriptor gives its CID as '123456789', not up to eight hex digits"},
    {"NoCreateType", "version=1\nCID=1\nRW 1 ZERO\n", "its descriptor gives no createType"},
    {"NoExtent", Descriptor(""), "its descriptor names no extent"},
    {"AnExtentOfESXisSparseType", Descriptor("RW 8 VMFSSPARSE \"a.vmdk\"\n"),
     "line 6 of its descriptor has an extent of type 'VMFSSPARSE', which this program does not "
     "read",
     true},
    {"AnExtentOfAnUnknownType", Descriptor("RW 8 SQUASHED \"a.vmdk\"\n"),
     "line 6 of its descriptor has an extent of type 'SQUASHED', which this program does not "
     "read"},
    {"AnESXiCreateType",
     "version=1\nCID=1\nparentCID=ffffffff\ncreateType=\"seSparse\"\nRW 8 SESPARSE "
     "\"a.vmdk\"\n",
     "its createType 'seSparse' is not one this program reads", true},
    {"AnUnquotedName", Descriptor("RW 8 FLAT a.vmdk 0\n"),
     "line 6 of its descriptor does not name its extent's file in quotes"},
    {"AnUnclosedName", Descriptor("RW 8 FLAT \"a.vmdk 0\n"),
     "line 6 of its descriptor does not close the quotes of its extent's file"},
    {"ASizeOfNoNumber", Descriptor("RW eight FLAT \"a.vmdk\" 0\n"),
     "line 6 of its descriptor gives the extent's size as 'eight', not a number of sectors"},
    {"ASizeBeyondSixtyFourBits", Descriptor("RW 99999999999999999999 FLAT \"a.vmdk\" 0\n"),
     "line 6 of its descriptor gives the extent's size as '99999999999999999999', not a number "
     "of sectors"},
    {"ALineWithoutAnEnd", Descriptor("") + "RW 8 ZERO", "line 7 of its descriptor has no end"},
    {"ALineTooLong",
     Descriptor("RW 8 ZERO\n", "ddb.comment = \"" + std::string(5000, 'x') + "\"\n"),
     "line 6 of its descriptor is longer than 4096 bytes"},
    {"ADescriptorTooLong", Descriptor("RW 8 ZERO\n", std::string(300 * 1024, '\n')),
     "its descriptor is longer than 262144 bytes"},
    {"ALineOfNothingKnown", Descriptor("RW 8 ZERO\n", "what is this\n"),
     "line 6 of its descriptor is neither a setting nor an extent"},
};

class VmdkDescriptorTest : public ::testing::TestWithParam<TDescriptorCase> {};

// Open is called with the default openers, which fail the test when asked for a file. The refusal
// therefore has to come from the text alone.
TEST_P(VmdkDescriptorTest, IsRefusedWithItsReasonBeforeAnyExtentIsOpened) {
    auto recording = std::make_shared<TRecordingFile>(GetParam().Text);
    auto opened = Open(recording);
    ASSERT_TRUE(std::holds_alternative<std::string>(opened));
    EXPECT_EQ(std::get<std::string>(opened), GetParam().Reason);
    EXPECT_TRUE(recording->Events().empty());
    // The same question as for the damaged sparse files, asked here for read access.
    const std::optional<TLackedFeature> lacked = VmdkLackedFeature(*recording, TImageAccess::Read);
    EXPECT_EQ(lacked ? lacked->Text : "damage",
              GetParam().Lacked ? GetParam().Reason : std::string("damage"));
}

INSTANTIATE_TEST_SUITE_P(Descriptors, VmdkDescriptorTest, ::testing::ValuesIn(kDescriptors),
                         [](const auto& info) { return std::string(info.param.Name); });

// Extent files in memory, by name, for a descriptor file; the names asked
// for are kept.
struct TExtentFiles {
    // Shared with the opened disk, so a test can look at an extent's bytes and events after the
    // disk has used it.
    std::map<std::string, std::shared_ptr<TRecordingFile>> Files;
    std::vector<std::string> Asked;
    // The opener keeps a pointer to this object, which must stay where it is for as long as the
    // opener may be called.
    TVmdkExtentOpener Opener() {
        return [this](const std::string& name)
                   -> std::variant<std::shared_ptr<TContainerFile>, std::string> {
            // Noted before the lookup, so that a request for a file that is not there leaves its
            // trace too.
            Asked.push_back(name);
            auto found = Files.find(name);
            if (found == Files.end())
                return "its extent '" + name + "' cannot be opened: it is not there";
            // Turned into a pointer to the base class by hand, since that is the type the variant
            // holds.
            return std::shared_ptr<TContainerFile>(found->second);
        };
    }
};

// Only the extent lines vary; the rest of the text comes from Descriptor.
struct TExtentNameCase {
    const char* Name;
    std::string Extents;
    std::string Reason;
};

void PrintTo(const TExtentNameCase& names, std::ostream* out) {
    *out << names.Name;
}

// The first cases are refused by the name itself, the later ones by what the named files are. The
// flat file has 4096 sectors, so 8 sectors from 4090 on would end at 4098. The two zero extents of
// 2^64 - 1 sectors add up to 2^64 - 2 when the sum wraps, which is why the sum itself must be
// checked. The doubled escapes put two backslashes into both the descriptor and the reason.
const TExtentNameCase kExtentNames[] = {
    {"InAFolderAbove", "RW 8 FLAT \"../flat.bin\" 0\n",
     "it names the extent file '../flat.bin', which is not a plain file name in its own folder"},
    {"TheFolderAbove", "RW 8 FLAT \"..\" 0\n",
     "it names the extent file '..', which is not a plain file name in its own folder"},
    {"InAFolderBelow", "RW 8 FLAT \"sub/flat.bin\" 0\n",
     "it names the extent file 'sub/flat.bin', which is not a plain file name in its own folder"},
    {"Absolute", "RW 8 FLAT \"/etc/passwd\" 0\n",
     "it names the extent file '/etc/passwd', which is not a plain file name in its own folder"},
    {"WithABackslash", "RW 8 FLAT \"..\\\\flat.bin\" 0\n",
     "it names the extent file '..\\\\flat.bin', which is not a plain file name in its own "
     "folder"},
    {"OnADrive", "RW 8 FLAT \"C:flat.bin\" 0\n",
     "it names the extent file 'C:flat.bin', which is not a plain file name in its own folder"},
    {"Empty", "RW 8 FLAT \"\" 0\n",
     "it names the extent file '', which is not a plain file name in its own folder"},
    {"OneFileTwice", "RW 8 FLAT \"flat.bin\" 0\nRW 8 FLAT \"flat.bin\" 8\n",
     "it names the extent file 'flat.bin' twice"},
    {"AMissingFile", "RW 8 FLAT \"gone.bin\" 0\n",
     "its extent 'gone.bin' cannot be opened: it is not there"},
    {"AFlatFileTooShort", "RW 8 FLAT \"flat.bin\" 4090\n",
     "its flat extent 'flat.bin' of 2097152 bytes is shorter than the 8 sectors from sector "
     "4090 its descriptor gives"},
    {"ASparseFileOfAnotherSize", "RW 100 SPARSE \"sparse.vmdk\"\n",
     "its descriptor gives the extent 'sparse.vmdk' 100 sectors, its header 8192"},
    {"ExtentsOverflowingTheDisk", "RW 18446744073709551615 ZERO\nRW 18446744073709551615 ZERO\n",
     "its extents add up to more sectors than a disk can have"},
};

class VmdkExtentNameTest : public ::testing::TestWithParam<TExtentNameCase> {};

TEST_P(VmdkExtentNameTest, IsRefusedNamingItAndNoFileOutsideTheFolderIsAskedFor) {
    TExtentFiles extents;
    // 2 MB, the size that the case of the flat file too short names in its reason. Both files
    // exist in each case, so a refused name is not simply a missing one.
    extents.Files["flat.bin"] = std::make_shared<TRecordingFile>(std::string(4096 * 512, '\0'));
    extents.Files["sparse.vmdk"] = std::make_shared<TRecordingFile>(SparseVmdkFile(kDamageLayout));
    auto descriptor = std::make_shared<TRecordingFile>(Descriptor(GetParam().Extents));
    auto opened = Open(descriptor, extents.Opener());
    ASSERT_TRUE(std::holds_alternative<std::string>(opened));
    EXPECT_EQ(std::get<std::string>(opened), GetParam().Reason);
    // A name refused for its form must not be in this list; the cases that get as far as opening
    // leave plain names here.
    for (const std::string& name : extents.Asked)
        EXPECT_TRUE(IsPlainVmdkFileName(name)) << "asked for " << name;
    EXPECT_TRUE(descriptor->Events().empty());
    // Extents that were opened before the refusal must not have been changed by it either.
    for (const auto& [name, file] : extents.Files)
        EXPECT_TRUE(file->Events().empty()) << name;
}

INSTANTIATE_TEST_SUITE_P(Names, VmdkExtentNameTest, ::testing::ValuesIn(kExtentNames),
                         [](const auto& info) { return std::string(info.param.Name); });

// A descriptor file over a sparse extent, a flat one from its file's
// sector 8, a zero one and another sparse one: reads and writes go to the
// extent each sector lies in, and the CID is renewed in the descriptor file.
TEST(VmdkExtents, EachSectorIsReadAndWrittenInItsOwnExtent) {
    // The disk is laid out as 8192 sectors of a.vmdk, 8 of flat.bin, 16 of zeros and 8192 of
    // b.vmdk, one behind the other.
    TExtentFiles extents;
    extents.Files["a.vmdk"] = std::make_shared<TRecordingFile>(SparseVmdkFile(kDamageLayout));
    // Twice the extent's length. The descriptor starts the extent at sector 8, so the first half
    // of the file is no part of the disk and has to stay full of 'F'.
    std::string flat(16 * 512, 'F');
    extents.Files["flat.bin"] = std::make_shared<TRecordingFile>(flat);
    extents.Files["b.vmdk"] = std::make_shared<TRecordingFile>(SparseVmdkFile(kDamageLayout));
    const std::string text = Descriptor("RW 8192 SPARSE \"a.vmdk\"\nRW 8 FLAT \"flat.bin\" 8\n"
                                        "RDONLY 16 ZERO\nRW 8192 SPARSE \"b.vmdk\"\n");
    auto descriptor = std::make_shared<TRecordingFile>(text);
    auto opened = Open(descriptor, extents.Opener());
    // The message is put together only on failure, so std::get asks for the text only when the
    // variant holds it.
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<TDisk>>(opened))
        << std::get<std::string>(opened);
    // Refers into `opened`, which keeps the disk for the rest of the test.
    TDisk& disk = *std::get<std::unique_ptr<TDisk>>(opened);
    const std::uint64_t flatAt = kDiskSize;
    const std::uint64_t zeroAt = flatAt + 8 * 512;
    const std::uint64_t bAt = zeroAt + 16 * 512;
    ASSERT_EQ(disk.Size(), bAt + kDiskSize);
    std::string expected(disk.Size(), '\0');
    expected.replace(flatAt, 8 * 512, std::string(8 * 512, 'F'));
    EXPECT_TRUE(ReadAll(disk) == expected);

    // Across the first sparse extent into the flat one.
    ASSERT_FALSE(disk.Write(flatAt - 100, std::string(300, 'w')));
    // 100 of the 300 bytes end the first sparse extent and 200 begin the flat one, so a single
    // write has to be split between two files.
    expected.replace(flatAt - 100, 300, std::string(300, 'w'));
    ASSERT_FALSE(disk.Write(bAt + 5, std::string("into b")));
    expected.replace(bAt + 5, 6, "into b");
    // `expected` is left as it is here, so the comparison below also shows that the refused write
    // changed nothing.
    EXPECT_TRUE(disk.Write(zeroAt + 10, std::string("x")))
        << "a read-only zero extent took a write";
    ASSERT_FALSE(disk.Flush());
    EXPECT_TRUE(ReadAll(disk) == expected);
    // The disk's byte at `flatAt` is byte 8 * 512 of the flat file, so the 200 bytes must be found
    // there.
    flat.replace(8 * 512, 200, std::string(200, 'w'));
    EXPECT_TRUE(extents.Files["flat.bin"]->Bytes() == flat) << "the flat extent's start is off";
    // The new CID has as many digits as the old one, so the text keeps its length.
    EXPECT_EQ(descriptor->Bytes().size(), text.size());
    EXPECT_EQ(descriptor->Bytes().find("CID=12345678"), std::string::npos);

    // The copy has its own list of names but shares the file objects, so the second opening sees
    // the extents as the first disk left them.
    TExtentFiles again = extents;
    auto reopened = Open(std::make_shared<TRecordingFile>(descriptor->Bytes()), again.Opener());
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<TDisk>>(reopened))
        << std::get<std::string>(reopened);
    EXPECT_TRUE(ReadAll(*std::get<std::unique_ptr<TDisk>>(reopened)) == expected);
}

// A child over a parent held in memory.
struct TFamily {
    // The parent's file as it stood when the parent was opened for the child. A new recording
    // starts without events, so an event in it means that the child's use wrote to the parent.
    std::shared_ptr<TRecordingFile> ParentFile;
    std::shared_ptr<const TDisk> Parent;
    std::string ParentDisk;
    std::vector<std::string> Asked;
    // Hands out the same opened parent whatever name is asked for, and keeps the names. It points
    // to this object, which must outlive it.
    TParentOpener Opener() {
        return [this](const std::string& name)
                   -> std::variant<std::shared_ptr<const TDisk>, std::string> {
            Asked.push_back(name);
            return Parent;
        };
    }
};

// Makes the parent in two openings: one writes a pattern, the other starts from the finished
// bytes. On failure `Parent` stays null, which the tests check first.
TFamily Family() {
    TFamily family;
    std::string file = SparseVmdkFile(kDamageLayout);
    family.ParentFile = std::make_shared<TRecordingFile>(file);
    auto parent = OpenOk(family.ParentFile);
    // An ASSERT cannot be used in a function that returns a value, so the failure is noted here
    // and the early return below does the rest.
    EXPECT_TRUE(parent);
    if (!parent)
        return family;
    // A pattern over the parent's first grains, written before the file is
    // taken as the parent's.
    family.ParentDisk = std::string(kDiskSize, '\0');
    // The pattern repeats after 23 bytes, which does not divide 4096: grain 0 starts with 'A' and
    // grain 1 with 'C'. A grain read from its neighbour's place would therefore differ.
    for (std::uint64_t i = 0; i < 3 * kGrainBytes; ++i)
        family.ParentDisk[i] = static_cast<char>('A' + i % 23);
    EXPECT_FALSE(parent->Write(0, std::string_view(family.ParentDisk).substr(0, 3 * kGrainBytes)));
    // The parent as the child knows it: its CID now.
    file = family.ParentFile->Bytes();
    // The write above also renewed the parent's CID, so these bytes hold the one a child must
    // name.
    family.ParentFile = std::make_shared<TRecordingFile>(file);
    family.Parent = OpenOk(family.ParentFile);
    return family;
}

// Takes the first "CID=" in the text. "parentCID=" ends in the same letters, so this counts on the
// CID standing in front of it, and on its having eight digits.
std::string CidOf(const std::string& file) {
    const std::string text = DescriptorOf(file);
    return text.substr(text.find("CID=") + 4, 8);
}

TEST(VmdkParent, AChildReadsWhatItHasNotWrittenFromItsParentAndWritesOnlyItself) {
    TFamily family = Family();
    ASSERT_TRUE(family.Parent);
    TSparseVmdk layout = kDamageLayout;
    // Read from the finished parent and not from the layout's constant, because filling the parent
    // changed its CID.
    layout.ParentCid = CidOf(family.ParentFile->Bytes());
    layout.ParentHint = "base.vmdk";
    const std::string childFile = SparseVmdkFile(layout);
    auto child = std::make_shared<TRecordingFile>(childFile);
    auto disk = OpenOk(child, family.Opener());
    ASSERT_TRUE(disk);
    // Asked exactly once, by the name in the child's descriptor.
    EXPECT_EQ(family.Asked, std::vector<std::string>{"base.vmdk"});
    EXPECT_TRUE(ReadAll(*disk) == family.ParentDisk);
    // Into the middle of grain 1: the parent's bytes around it in the
    // child's new grain.
    ASSERT_FALSE(disk->Write(kGrainBytes + 1000, std::string("child")));
    std::string expected = family.ParentDisk;
    // Byte 1000 of grain 1. The child's new grain must hold the parent's 1000 bytes in front of
    // the text and the 3091 bytes behind it, as from now on the grain is read from the child
    // alone.
    expected.replace(kGrainBytes + 1000, 5, "child");
    const std::string reads = ReadAll(*disk);
    // On failure the first differing offset is shown in place of 4 MB of bytes. The three-iterator
    // form needs `expected` to be at least as long as `reads`.
    EXPECT_TRUE(reads == expected)
        << "first off at "
        << std::mismatch(reads.begin(), reads.end(), expected.begin()).first - reads.begin();
    EXPECT_TRUE(family.ParentFile->Events().empty()) << "the parent was written";
    std::string why;
    const std::optional<std::string> reopened = DiskOfFile(child->Bytes(), &why, family.Opener());
    ASSERT_TRUE(reopened) << why;
    EXPECT_TRUE(*reopened == expected);
    // One grain more: only the grain written to was copied from the parent, though the parent has
    // three with data.
    EXPECT_EQ(child->Bytes().size(), childFile.size() + kGrainBytes);
}

TEST(VmdkParent, AParentWhoseCidIsNotTheChildsParentCidIsRefused) {
    TFamily family = Family();
    ASSERT_TRUE(family.Parent);
    TSparseVmdk layout = kDamageLayout;
    // Eight good hex digits that are not the parent's CID, so the comparison is what fails and not
    // the parsing.
    layout.ParentCid = "0badcafe";
    layout.ParentHint = "base.vmdk";
    std::string why;
    EXPECT_FALSE(DiskOfFile(SparseVmdkFile(layout), &why, family.Opener()));
    // The parent's CID is taken from its file at run time, since it was renewed while the parent
    // was made.
    EXPECT_EQ(why, "its parent 'base.vmdk' was changed after it was made (its CID is " +
                       CidOf(family.ParentFile->Bytes()) + ", the child's parentCID 0badcafe)");
}

TEST(VmdkParent, AMissingParentOrOneOfAnotherFormatIsRefusedNamingIt) {
    TSparseVmdk layout = kDamageLayout;
    layout.ParentCid = "0badcafe";
    layout.ParentHint = "base.vmdk";
    std::string why;
    // The opener's own reason must appear inside the child's, so that the message names both the
    // parent and what is wrong with it.
    EXPECT_FALSE(DiskOfFile(
        SparseVmdkFile(layout), &why,
        [](const std::string&) -> std::variant<std::shared_ptr<const TDisk>, std::string> {
            return std::string("'base.vmdk' is not there");
        }));
    EXPECT_EQ(why, "its parent 'base.vmdk' cannot be opened: 'base.vmdk' is not there");
    // A valid disk of one sector that is no VMDK and thus has no CID to compare. The reason must
    // be its format, not a CID that differs.
    auto raw = std::make_shared<TFileDisk>(std::make_shared<TRecordingFile>(std::string(512, 'r')),
                                           0, 512);
    EXPECT_FALSE(DiskOfFile(
        SparseVmdkFile(layout), &why,
        [raw](const std::string&) -> std::variant<std::shared_ptr<const TDisk>, std::string> {
            return std::shared_ptr<const TDisk>(raw);
        }));
    EXPECT_EQ(why, "its parent 'base.vmdk' is not a VMDK");
}

// The kind of fault; which operation it strikes is set by the loop in the test.
struct TFaultCase {
    const char* Name;
    TFault Fault;
};

// Whether the grain's table exists decides if the grain alone or the grain with new tables is
// stored in front of the entries.
struct TAdditionCase {
    const char* Name;
    bool Tables; // the table in place, or to be added with the grain
};

// Each kind of fault is combined with both kinds of addition, which gives eight tests.
class VmdkFaultTest : public ::testing::TestWithParam<std::tuple<TFaultCase, TAdditionCase>> {};

// A grain addition (with the CID's renewal in front of it) failing at each
// of its writes or flushes in turn, or finding the device full from that
// write on: the failure is reported; the file opens and reads as before, or
// once the main entry is in, as after; and takes the write again, after
// which the redundant tables equal the main ones.
TEST_P(VmdkFaultTest, AFailureAnywhereInAGrainAdditionLeavesTheOldDiskOrTheNew) {
    const auto& [fault, addition] = GetParam();
    TSparseVmdk layout = SparseLayout(kSectors, 8, true, false, addition.Tables);
    const std::string previousFile = SparseVmdkFile(layout);
    const std::string before(kDiskSize, '\0');
    // Grain 600 is entry 88 of the second table. The 1024 bytes start 512 bytes into it, so the
    // grain is written in part and the rest of it must read as zeros.
    const std::uint64_t newAt = kGrainBytes * 600 + 512;
    const std::string newBytes(1024, 'N');
    std::string after = before;
    after.replace(newAt, newBytes.size(), newBytes);

    // CID, grain (and tables), main entry, redundant entry; a flush behind
    // the CID, the grain and the entries.
    const int steps = fault.Fault == TFault::FailFlush ? 3 : 4;
    // The first failing step that leaves the new disk: past the main entry.
    const int newFrom = fault.Fault == TFault::FailFlush ? 3 : 4;
    // The last round sets the fault one step past the end, where it is never reached. It proves
    // that the number of steps is right: with one more step in the code, this write would fail.
    for (int at = 1; at <= steps + 1; ++at) {
        SCOPED_TRACE("failing at " + std::to_string(at));
        auto memory = std::make_shared<TRecordingFile>(previousFile);
        // The fault sits in front of `memory`, which keeps just the bytes that got through.
        auto faulty = std::make_shared<TFaultyFile>(memory, fault.Fault, at);
        auto disk = OpenOk(faulty);
        ASSERT_TRUE(disk);
        const bool failed = static_cast<bool>(disk->Write(newAt, newBytes));
        EXPECT_EQ(failed, at <= steps);
        // The disk is closed before the file is examined, so nothing it does on closing comes
        // after the check.
        disk.reset();
        std::string why;
        // Read without the fault, as after a restart of the program.
        const std::optional<std::string> now = DiskOfFile(memory->Bytes(), &why);
        ASSERT_TRUE(now) << why;
        EXPECT_TRUE(*now == (at >= newFrom ? after : before))
            << "neither the old disk nor, once its main entry is in, the new one";
        // The disk goes on: the same write again, whole this time.
        auto again = std::make_shared<TRecordingFile>(memory->Bytes());
        auto reopened = OpenOk(again);
        ASSERT_TRUE(reopened);
        ASSERT_FALSE(reopened->Write(newAt, newBytes));
        ASSERT_FALSE(reopened->Flush());
        EXPECT_TRUE(ReadAll(*reopened) == after);
        // When only the redundant entry failed, the grain is already placed and the second write
        // could go straight into it. The tables must be made equal all the same.
        EXPECT_TRUE(GrainEntriesOf(again->Bytes(), true) == GrainEntriesOf(again->Bytes(), false))
            << "the redundant tables were not made equal to the main ones";
        const std::optional<std::string> last = DiskOfFile(again->Bytes(), &why);
        ASSERT_TRUE(last) << why;
        EXPECT_TRUE(*last == after);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, VmdkFaultTest,
    ::testing::Combine(::testing::Values(TFaultCase{"FailedWrite", TFault::FailWrite},
                                         TFaultCase{"CutWrite", TFault::CutWrite},
                                         TFaultCase{"FailedFlush", TFault::FailFlush},
                                         TFaultCase{"NoSpace", TFault::NoSpace}),
                       ::testing::Values(TAdditionCase{"IntoATable", true},
                                         TAdditionCase{"WithANewTable", false})),
    [](const auto& info) {
        // Joins the two names, as in FailedWriteIntoATable.
        return std::string(std::get<0>(info.param).Name) + std::get<1>(info.param).Name;
    });

// One write over one layout. The number of states grows with the parts that may or may not have
// reached the medium, so the write is kept small.
struct TCutCase {
    const char* Name;
    TSparseVmdk Layout;
    // The first case starts at byte 100 of sector 511: 412 bytes fall in that one-sector grain and
    // 188 in grain 512, whose entry is in the next table, so two tables are needed. The second
    // touches grains 3 and 4 in one existing table.
    TWrite Write;
};

void PrintTo(const TCutCase& cutCase, std::ostream* out) {
    *out << cutCase.Name;
}

// Grains of one sector, so that a grain and its new tables (nine sectors)
// may land in every combination.
const TCutCase kCutCases[] = {
    {"TwoGrainsWithNewTables",
     SparseLayout(kSectors, 1, true, false, false),
     {512 * 511 + 100, 600, 'n'}},
    {"TwoGrainsIntoTables",
     SparseLayout(kSectors, 1, true, false, true),
     {512 * 3 + 100, 600, 'o'}},
};

class VmdkPowerCutTest : public ::testing::TestWithParam<TCutCase> {};

// The write is recorded; then every state the medium may hold after a cut
// is put together. Each opens, and each sector of its disk reads as it was
// or as written.
TEST_P(VmdkPowerCutTest, EveryStateACutCanLeaveOpensWithEachGrainOldOrNew) {
    // The image in front of the write. The states are built from it and from the recorded writes
    // and flushes.
    const std::string before = SparseVmdkFile(GetParam().Layout);
    const std::string oldDisk(kDiskSize, '\0');
    auto recording = std::make_shared<TRecordingFile>(before);
    {
        auto disk = OpenOk(recording);
        ASSERT_TRUE(disk);
        const TWrite& write = GetParam().Write;
        ASSERT_FALSE(disk->Write(write.Offset, std::string(write.Length, write.Fill)));
        ASSERT_FALSE(disk->Flush());
    }
    // The whole disk after the write, so that each sector can be compared at the same offset in
    // the old disk and the new.
    std::string newDisk = oldDisk;
    newDisk.replace(GetParam().Write.Offset, GetParam().Write.Length,
                    std::string(GetParam().Write.Length, GetParam().Write.Fill));
    std::string why;
    // An ASSERT in here ends only the handling of the current state, as it returns from the
    // lambda.
    const int states = ForEachCutState(before, *recording, [&](const std::string& state) {
        const std::optional<std::string> reads = DiskOfFile(state, &why);
        ASSERT_TRUE(reads) << why;
        // Each sector is judged by itself, because a cut may leave one of the two grains new and
        // the other old. A sector with part of each fails.
        for (std::uint64_t at = 0; at < kDiskSize; at += kSector)
            ASSERT_TRUE(reads->compare(at, kSector, oldDisk, at, kSector) == 0 ||
                        reads->compare(at, kSector, newDisk, at, kSector) == 0)
                << "sector " << at / kSector << " is neither as it was nor as written";
    });
    // With only the state before and the state after, the check above would show little; there
    // must be some in between.
    EXPECT_GT(states, 2);
}

INSTANTIATE_TEST_SUITE_P(Writes, VmdkPowerCutTest, ::testing::ValuesIn(kCutCases),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace quorbin

namespace quorbin {
namespace {

// The pattern repeats after 7 bytes, so bytes taken from a wrong offset in the grain show up
// unless they are off by a multiple of 7. No byte is zero, which tells the grain from one that is
// not stored.
std::string GrainOf(char first) {
    std::string bytes(kGrainBytes, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(first + i % 7);
    return bytes;
}

// The parameter is true when the directory stands behind the grains.
class VmdkStreamTest : public ::testing::TestWithParam<bool> {};

// A streamOptimized VMDK, its directory in front of its grains or behind
// them with a footer: the compressed grains read back, the others as zeros;
// a write is refused before anything is written.
TEST_P(VmdkStreamTest, CompressedGrainsReadBackAndAWriteIsRefusedUntouched) {
    // Grain 0 is in the first table and grain 600 in the second, so both tables have to be
    // followed.
    const std::string file =
        StreamVmdkFile(kSectors, 8, {{0, GrainOf('a')}, {600, GrainOf('q')}}, GetParam());
    auto recording = std::make_shared<TRecordingFile>(file);
    auto disk = OpenOk(recording);
    ASSERT_TRUE(disk);
    std::string expected(kDiskSize, '\0');
    expected.replace(0, kGrainBytes, GrainOf('a'));
    expected.replace(600 * kGrainBytes, kGrainBytes, GrainOf('q'));
    EXPECT_TRUE(ReadAll(*disk) == expected);
    std::string sector(512, '\0');
    // A read from the middle of a compressed grain: the grain has to be unpacked and the third
    // sector cut out of it. Its first byte is 's', since 1024 leaves 2 when divided by 7.
    ASSERT_FALSE(disk->Read(600 * kGrainBytes + 1024, sector));
    EXPECT_EQ(sector, expected.substr(600 * kGrainBytes + 1024, 512));
    // The exact code is checked, so that a refusal is told apart from a write that was tried and
    // failed.
    EXPECT_EQ(disk->Write(100, std::string("x")),
              std::make_error_code(std::errc::read_only_file_system));
    EXPECT_TRUE(recording->Events().empty());
}

INSTANTIATE_TEST_SUITE_P(Directories, VmdkStreamTest, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "AtTheEnd" : "InFront");
});

// A grain whose marker or stream is damaged reads as an error, never as
// other bytes.
TEST(VmdkStream, ADamagedGrainIsAReadErrorAndTheOthersStillRead) {
    // With the directory in front and just one grain, the grain is the last thing in the file and
    // can be found from the end.
    const std::string good = StreamVmdkFile(kSectors, 8, {{3, GrainOf('m')}}, false);
    // A stored zlib stream adds 11 bytes to the 4096 of the grain: 2 of header, 5 of block header
    // and 4 of checksum. With the 12 bytes of the marker that is 4119 bytes, which take nine
    // sectors.
    const std::size_t marker = good.size() - 9 * 512; // the one grain's marker: 12 + 4107 bytes
    // Makes sure that the marker was found: it starts with the grain's first sector on the disk, 3
    // * 8 = 24, in 8 bytes.
    ASSERT_EQ(GetLittle(good, marker, 8), 3u * 8);
    // The marker's 4 bytes at offset 8 are the stream's length, and the stream begins at offset
    // 12. The last case clears the final byte of the Adler-32 checksum. For this grain the low
    // half of that sum is 103, so the byte is not zero before and does change. The name hides the
    // outer table of damages within this test.
    const struct {
        const char* Name;
        std::size_t At;
        std::uint64_t Value;
        int Width;
    } kDamages[] = {
        {"a marker naming another grain", marker, 4 * 8, 8},
        {"a stream longer than the file", marker + 8, 1u << 20, 4},
        {"an empty stream", marker + 8, 0, 4},
        {"a checksum off", marker + 12 + StoredZlib(GrainOf('m')).size() - 1, 0, 1},
    };
    for (const auto& damage : kDamages) {
        SCOPED_TRACE(damage.Name);
        std::string file = good;
        PutLittle(file, damage.At, damage.Value, damage.Width);
        auto disk = OpenOk(std::make_shared<TRecordingFile>(file));
        // The damage does not keep the disk from opening; it comes to light when the grain is
        // read.
        ASSERT_TRUE(disk);
        std::string bytes(512, '\0');
        EXPECT_TRUE(disk->Read(3 * kGrainBytes, bytes));
        // Grain 2 is not stored and reads as zeros. The error on grain 3 must not have left the
        // disk unusable.
        EXPECT_FALSE(disk->Read(2 * kGrainBytes, bytes));
        // The same buffer was passed to the failed read, so this also shows that the second read
        // filled it anew.
        EXPECT_EQ(bytes, std::string(512, '\0'));
    }
}

} // namespace
} // namespace quorbin
