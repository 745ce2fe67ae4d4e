// The disk inside a VDI read and written by us: what a write leaves in the
// file, the damage refused at the open, a block addition failing at each of
// its steps, and every state a power cut can leave.
#include "container_file.h"
#include "cut_states.h"
#include "disk_writes.h"
#include "fault_cases.h"
#include "fault_file.h"
#include "opened_disks.h"
#include "recording_file.h"
#include "test_files.h"
#include "vdi_disk.h"
#include "vdi_images.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>

namespace quorbin {
namespace {

using namespace test;
namespace fs = std::filesystem;

constexpr std::uint32_t kBlock = 4096; // eight sectors: a whole block between flushes
constexpr std::uint64_t kDiskSize = 16 * kBlock;
const std::uint64_t kDataAt = VdiDataAt(kDiskSize, kBlock);

std::unique_ptr<TDisk> OpenDisk(std::shared_ptr<TContainerFile> file) {
    return DiskOrFailure(OpenVdiDisk(std::move(file)));
}

// The disk a VDI file held in memory reads as, or nothing when it does not
// open (the reason in `why`).
std::optional<std::string> DiskOfFile(const std::string& file, std::string* why) {
    return DiskBytesOrWhy(OpenVdiDisk(std::make_shared<TRecordingFile>(file)), why);
}

struct TWriteCase {
    const char* Name;
    std::vector<TWrite> Writes;
    int NewBlocks; // blocks the writes add to the data area of a dynamic image
};

void PrintTo(const TWriteCase& writes, std::ostream* out) {
    *out << writes.Name;
}

const TWriteCase kWriteCases[] = {
    {"SomeBytesInAnEmptyBlock", {{kBlock * 3 + 700, 10, 'a'}}, 1},
    {"BytesAcrossABlockBoundary", {{kBlock * 5 - 100, 300, 'b'}}, 2},
    {"TwoPiecesOfOneBlockKeepEachOther", {{kBlock + 10, 20, 'c'}, {kBlock + 100, 20, 'd'}}, 1},
    {"TheLastByteOfTheDisk", {{kDiskSize - 1, 1, 'e'}}, 1},
    {"ThreeBlocksAtOnceThenOverwrittenInPlace",
     {{kBlock * 7 + 4000, 2 * kBlock, 'f'}, {kBlock * 8, 700, 'g'}},
     3},
};

class VdiWriteTest : public ::testing::TestWithParam<TWriteCase> {
protected:
    TScratchFolder scratch;
    fs::path image = scratch / "disk.vdi";
};

TEST_P(VdiWriteTest, ADynamicImageReadsBackTheWritesAndCountsTheBlocksItAdded) {
    const std::string empty = DynamicVdiFile(kDiskSize, kBlock);
    WriteBytes(image, empty);
    std::string expected(kDiskSize, '\0');
    {
        auto disk = OpenDisk(OpenContainer(image, TFileAccess::ReadWrite));
        ASSERT_TRUE(disk);
        ASSERT_EQ(disk->Size(), kDiskSize);
        ASSERT_NO_FATAL_FAILURE(ApplyWrites(*disk, GetParam().Writes, expected));
        ASSERT_FALSE(disk->Flush());
        EXPECT_TRUE(ReadAll(*disk) == expected);
    }
    const std::string file = ReadBytes(image);
    EXPECT_EQ(file.size(), empty.size() + GetParam().NewBlocks * std::uint64_t{kBlock});
    EXPECT_EQ(GetLittle(file, kVdiAllocatedField, 4), GetParam().NewBlocks);
    // Nothing else of the header moved.
    std::string header = file.substr(0, 512);
    PutLittle(header, kVdiAllocatedField, 0, 4);
    EXPECT_TRUE(header == empty.substr(0, 512));
    auto reopened = OpenDisk(OpenContainer(image, TFileAccess::Read));
    ASSERT_TRUE(reopened);
    EXPECT_TRUE(ReadAll(*reopened) == expected);
}

TEST_P(VdiWriteTest, AFixedImageIsWrittenInPlace) {
    const std::string fixed = FixedVdiFile(kDiskSize, kBlock);
    WriteBytes(image, fixed);
    std::string expected(kDiskSize, '\0');
    {
        auto disk = OpenDisk(OpenContainer(image, TFileAccess::ReadWrite));
        ASSERT_TRUE(disk);
        ASSERT_NO_FATAL_FAILURE(ApplyWrites(*disk, GetParam().Writes, expected));
        ASSERT_FALSE(disk->Flush());
    }
    const std::string file = ReadBytes(image);
    EXPECT_TRUE(file.substr(0, kDataAt) == fixed.substr(0, kDataAt)); // header and map alike
    EXPECT_TRUE(file.substr(kDataAt) == expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, VdiWriteTest, ::testing::ValuesIn(kWriteCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Block 2 in the data area as block 0, holding 'A's; block 5 marked as a
// block of zeros, with 'Z's lying where its data would be.
std::string WithPlacedAndZeroBlocks() {
    std::string file = DynamicVdiFile(kDiskSize, kBlock);
    file += std::string(kBlock, 'A') + std::string(kBlock, 'Z');
    PutLittle(file, kVdiMapAt + 4 * 2, 0, 4);
    PutLittle(file, kVdiMapAt + 4 * 5, 0xFFFFFFFE, 4);
    PutLittle(file, kVdiAllocatedField, 1, 4);
    return file;
}

TEST(VdiMap, AZeroBlockReadsAsZerosAndAWriteGivesItABlockOfItsOwn) {
    TScratchFolder scratch;
    const fs::path image = scratch / "zero.vdi";
    WriteBytes(image, WithPlacedAndZeroBlocks());
    auto disk = OpenDisk(OpenContainer(image, TFileAccess::ReadWrite));
    ASSERT_TRUE(disk);
    std::string expected(kDiskSize, '\0');
    expected.replace(2 * kBlock, kBlock, std::string(kBlock, 'A'));
    EXPECT_TRUE(ReadAll(*disk) == expected);
    ASSERT_FALSE(disk->Write(5 * kBlock + 100, std::string(10, 'w')));
    ASSERT_FALSE(disk->Flush());
    expected.replace(5 * kBlock + 100, 10, std::string(10, 'w'));
    EXPECT_TRUE(ReadAll(*disk) == expected);
    const std::string file = ReadBytes(image);
    // The new block goes behind the one counted, over the 'Z's: the count,
    // not the file's length, says where the data area ends.
    EXPECT_EQ(GetLittle(file, kVdiMapAt + 4 * 5, 4), 1u);
    EXPECT_EQ(GetLittle(file, kVdiAllocatedField, 4), 2u);
    auto reopened = OpenDisk(OpenContainer(image, TFileAccess::Read));
    ASSERT_TRUE(reopened);
    EXPECT_TRUE(ReadAll(*reopened) == expected);
}

TEST(VdiDisk, ReadsAndWritesOutsideTheDiskAreRefused) {
    TScratchFolder scratch;
    const fs::path image = scratch / "disk.vdi";
    WriteBytes(image, DynamicVdiFile(kDiskSize, kBlock));
    auto disk = OpenDisk(OpenContainer(image, TFileAccess::ReadWrite));
    ASSERT_TRUE(disk);
    std::string sector(512, 'x');
    EXPECT_TRUE(disk->Read(kDiskSize - 256, sector));
    EXPECT_TRUE(disk->Write(kDiskSize, sector));
    EXPECT_TRUE(disk->Write(~std::uint64_t{0} - 10, sector));
    EXPECT_EQ(ReadBytes(image), DynamicVdiFile(kDiskSize, kBlock));
}

struct TDamage {
    const char* Name;
    std::function<void(std::string&)> Damage; // to an image with a placed and a zero block
    const char* Reason;
};

void PrintTo(const TDamage& damage, std::ostream* out) {
    *out << damage.Name;
}

void Put(std::string& file, std::size_t field, std::uint64_t value, int width = 4) {
    PutLittle(file, field, value, width);
}

const TDamage kDamages[] = {
    {"TooShort", [](std::string& file) { file.resize(400); }, "it is too short to be a VDI"},
    {"Signature", [](std::string& file) { Put(file, kVdiSignatureField, 0xBEDA1070); },
     "its signature is not a VDI's"},
    {"VersionOneZero", [](std::string& file) { Put(file, kVdiVersionField, 0x00010000); },
     "its version 1.0 is not 1.1"},
    {"Differencing", [](std::string& file) { Put(file, kVdiImageTypeField, 4); },
     "it is a differencing VDI, whose parent VirtualBox knows only by its UUID and keeps in its "
     "own media folder: merge it into its parent, or clone it into a whole image first "
     "(VBoxManage clonemedium)"},
    {"UnknownType", [](std::string& file) { Put(file, kVdiImageTypeField, 9); },
     "its image type 9 is unknown"},
    {"HeaderTooShort", [](std::string& file) { Put(file, kVdiHeaderSizeField, 0x100); },
     "its header of 256 bytes is too short for version 1.1"},
    {"HeaderPastTheFile", [](std::string& file) { Put(file, kVdiHeaderSizeField, 0x7FFFFFFF); },
     "its header does not fit in the file"},
    {"BlockSizeNotAPowerOfTwo", [](std::string& file) { Put(file, kVdiBlockSizeField, 3000); },
     "its block size 3000 is not a power of two from 512 to 256 MB"},
    {"BlockSizeZero", [](std::string& file) { Put(file, kVdiBlockSizeField, 0); },
     "its block size 0 is not a power of two from 512 to 256 MB"},
    {"ExtraDataPerBlock", [](std::string& file) { Put(file, kVdiBlockExtraField, 512); },
     "its blocks carry 512 bytes of extra data each, which this program does not read"},
    {"DiskLargerThanTheMap",
     [](std::string& file) { Put(file, kVdiDiskSizeField, kDiskSize + 1, 8); },
     "its disk size of 65537 bytes does not match its block map of 16 blocks of 4096 bytes"},
    {"MapLongerThanTheDisk", [](std::string& file) { Put(file, kVdiBlocksField, 17); },
     "its disk size of 65536 bytes does not match its block map of 17 blocks of 4096 bytes"},
    {"DiskSizeThatOverflows",
     [](std::string& file) { Put(file, kVdiDiskSizeField, ~std::uint64_t{0} - 100, 8); },
     "its disk size of 18446744073709551515 bytes does not match its block map of 16 blocks of "
     "4096 bytes"},
    {"CountPastTheMap", [](std::string& file) { Put(file, kVdiAllocatedField, 17); },
     "it counts 17 allocated blocks, more than its 16"},
    {"MapInTheHeader", [](std::string& file) { Put(file, kVdiMapOffsetField, 0x100); },
     "its block map lies in its header"},
    {"MapPastTheFile", [](std::string& file) { Put(file, kVdiMapOffsetField, file.size() - 8); },
     "its block map lies outside the file"},
    {"DataInTheHeader", [](std::string& file) { Put(file, kVdiDataOffsetField, 0x100); },
     "its data area lies in its header"},
    {"DataOverTheMap", [](std::string& file) { Put(file, kVdiDataOffsetField, kVdiMapAt + 32); },
     "its data area overlaps its block map"},
    {"DataPastTheFile", [](std::string& file) { Put(file, kVdiAllocatedField, 3); },
     "its data area lies outside the file"},
    {"EntryPastTheCount", [](std::string& file) { Put(file, kVdiMapAt + 4 * 9, 2); },
     "block 9 of its block map points past its 1 allocated blocks"},
    {"EntryOnePastTheCountWithoutItsBlock",
     [](std::string& file) {
         file.resize(kDataAt + kBlock + kBlock / 2); // no whole block behind the counted one
         Put(file, kVdiMapAt + 4 * 9, 1);
     },
     "block 9 of its block map points past its 1 allocated blocks"},
    {"TwoEntriesForOneBlock", [](std::string& file) { Put(file, kVdiMapAt + 4 * 11, 0); },
     "blocks 2 and 11 of its block map name the same block"},
};

class VdiDamageTest : public ::testing::TestWithParam<TDamage> {};

TEST_P(VdiDamageTest, IsRefusedWithWhatIsWrongAndTheFileUntouched) {
    TScratchFolder scratch;
    const fs::path image = scratch / "damaged.vdi";
    std::string file = WithPlacedAndZeroBlocks();
    std::string why;
    ASSERT_TRUE(DiskOfFile(file, &why)) << why; // the image opens before the damage
    GetParam().Damage(file);
    WriteBytes(image, file);
    auto opened = OpenVdiDisk(OpenContainer(image, TFileAccess::ReadWrite));
    ASSERT_TRUE(std::holds_alternative<std::string>(opened));
    EXPECT_EQ(std::get<std::string>(opened), GetParam().Reason);
    EXPECT_TRUE(ReadBytes(image) == file);
}

INSTANTIATE_TEST_SUITE_P(Damages, VdiDamageTest, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.Name); });

// An addition cut off after its map entry and before the count: the entry
// names the block one past the count, whole in the file. It reads, and the
// next addition goes behind it and counts both.
TEST(VdiCutAddition, AnEntryOnePastTheCountWithItsBlockInTheFileOpensAndIsCountedNextTime) {
    std::string file = DynamicVdiFile(kDiskSize, kBlock);
    file += std::string(kBlock, 'C');
    PutLittle(file, kVdiMapAt + 4 * 6, 0, 4); // the count stays 0
    std::string why;
    std::string expected(kDiskSize, '\0');
    expected.replace(6 * kBlock, kBlock, std::string(kBlock, 'C'));
    const std::optional<std::string> reads = DiskOfFile(file, &why);
    ASSERT_TRUE(reads) << why;
    EXPECT_TRUE(*reads == expected);

    auto recording = std::make_shared<TRecordingFile>(file);
    {
        auto disk = OpenDisk(recording);
        ASSERT_TRUE(disk);
        ASSERT_FALSE(disk->Write(kBlock, std::string(5, 'n')));
        ASSERT_FALSE(disk->Flush());
    }
    expected.replace(kBlock, 5, std::string(5, 'n'));
    EXPECT_EQ(GetLittle(recording->Bytes(), kVdiMapAt + 4 * 1, 4), 1u);
    EXPECT_EQ(GetLittle(recording->Bytes(), kVdiAllocatedField, 4), 2u);
    const std::optional<std::string> after = DiskOfFile(recording->Bytes(), &why);
    ASSERT_TRUE(after) << why;
    EXPECT_TRUE(*after == expected);
}

class VdiFaultTest : public ::testing::TestWithParam<TFaultCase> {};

// One block already written; then a write that adds another, which fails
// at each of its writes (or flushes) in turn, or finds the device full
// from that write on. The failure is reported, the image opens and reads
// as before (or, once its entry is in, as after), and takes the write again.
TEST_P(VdiFaultTest, AFailureAnywhereInABlockAdditionLeavesTheOldDiskOrTheNew) {
    TScratchFolder scratch;
    const fs::path image = scratch / "disk.vdi";
    std::string before(kDiskSize, '\0');
    {
        WriteBytes(image, DynamicVdiFile(kDiskSize, kBlock));
        auto disk = OpenDisk(OpenContainer(image, TFileAccess::ReadWrite));
        ASSERT_TRUE(disk);
        ASSERT_FALSE(disk->Write(kBlock * 2, std::string(kBlock, 'P')));
        before.replace(kBlock * 2, kBlock, std::string(kBlock, 'P'));
    }
    const std::string previousFile = ReadBytes(image);
    const std::uint64_t newAt = kBlock * 6 + 512;
    const std::string newBytes(1024, 'N');
    std::string after = before;
    after.replace(newAt, newBytes.size(), newBytes);

    // How many writes and flushes the addition takes, counted on a copy.
    int steps = 0;
    {
        const fs::path copy = scratch / "count.vdi";
        WriteBytes(copy, previousFile);
        auto counting = OpenFaultyContainer(copy, GetParam().Fault, -1);
        auto disk = OpenDisk(counting);
        ASSERT_TRUE(disk);
        ASSERT_FALSE(disk->Write(newAt, newBytes));
        steps = GetParam().Fault == TFault::FailFlush ? counting->Flushes() : counting->Writes();
        ASSERT_EQ(steps, 3); // block, entry, count; and a flush behind each
    }
    for (int at = 1; at <= steps; ++at) {
        SCOPED_TRACE("failing at " + std::to_string(at));
        WriteBytes(image, previousFile);
        auto faulty = OpenFaultyContainer(image, GetParam().Fault, at);
        auto disk = OpenDisk(faulty);
        ASSERT_TRUE(disk);
        EXPECT_TRUE(disk->Write(newAt, newBytes));
        disk.reset();
        auto reopened = OpenDisk(OpenContainer(image, TFileAccess::ReadWrite));
        ASSERT_TRUE(reopened);
        const std::string now = ReadAll(*reopened);
        // Past the entry's write, the new disk; before it, the old.
        const bool entryWritten = GetParam().Fault == TFault::FailFlush ? at >= 2 : at >= 3;
        EXPECT_TRUE(now == (entryWritten ? after : before))
            << "neither the old disk nor, once its entry is in, the new one";
        // The disk goes on: the same write again, whole this time.
        ASSERT_FALSE(reopened->Write(newAt, newBytes));
        ASSERT_FALSE(reopened->Flush());
        EXPECT_TRUE(ReadAll(*reopened) == after);
        reopened.reset();
        const std::string file = ReadBytes(image);
        EXPECT_EQ(GetLittle(file, kVdiAllocatedField, 4), 2u);
        auto last = OpenDisk(OpenContainer(image, TFileAccess::Read));
        ASSERT_TRUE(last);
        EXPECT_TRUE(ReadAll(*last) == after);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, VdiFaultTest, ::testing::ValuesIn(kFaultCases),
                         FaultCaseName<::testing::TestParamInfo<TFaultCase>>);

struct TCutCase {
    const char* Name;
    std::function<std::string()> Make; // the file before the write
    TWrite Write;
};

void PrintTo(const TCutCase& cutCase, std::ostream* out) {
    *out << cutCase.Name;
}

const TCutCase kCutCases[] = {
    {"ANewBlock", [] { return DynamicVdiFile(kDiskSize, kBlock); }, {kBlock * 3 + 512, 1024, 'n'}},
    // The 'Z's behind the data area must never show through.
    {"AZeroBlockOverLeftBytes", WithPlacedAndZeroBlocks, {kBlock * 5 + 100, 50, 'z'}},
    {"APlacedBlockAndANewOne", WithPlacedAndZeroBlocks, {kBlock * 3 - 512, 1024, 'o'}},
};

class VdiPowerCutTest : public ::testing::TestWithParam<TCutCase> {};

// The write is recorded; then every state the medium may hold after a cut
// is put together: each flush is a point the medium has reached, and of
// the writes since the last flush any sectors, in any combination, may
// have reached it too. Each state opens, and each block of its disk reads
// as it was or as written (a write over two blocks is two steps).
TEST_P(VdiPowerCutTest, EveryStateACutCanLeaveOpensWithEachBlockOldOrNew) {
    const std::string before = GetParam().Make();
    std::string why;
    const std::optional<std::string> oldDisk = DiskOfFile(before, &why);
    ASSERT_TRUE(oldDisk) << why;
    auto recording = std::make_shared<TRecordingFile>(before);
    {
        auto disk = OpenDisk(recording);
        ASSERT_TRUE(disk);
        const TWrite& write = GetParam().Write;
        ASSERT_FALSE(disk->Write(write.Offset, std::string(write.Length, write.Fill)));
        ASSERT_FALSE(disk->Flush());
    }
    std::string newDisk = *oldDisk;
    newDisk.replace(GetParam().Write.Offset, GetParam().Write.Length,
                    std::string(GetParam().Write.Length, GetParam().Write.Fill));
    const std::optional<std::string> written = DiskOfFile(recording->Bytes(), &why);
    ASSERT_TRUE(written) << why;
    ASSERT_TRUE(*written == newDisk) << "the write itself did not read back";

    const int states = ForEachCutState(
        before, *recording,
        [&](const std::string& state) {
            const std::optional<std::string> reads = DiskOfFile(state, &why);
            ASSERT_TRUE(reads) << why;
            for (std::uint64_t at = 0; at < kDiskSize; at += kBlock)
                ASSERT_TRUE(reads->compare(at, kBlock, *oldDisk, at, kBlock) == 0 ||
                            reads->compare(at, kBlock, newDisk, at, kBlock) == 0)
                    << "block " << at / kBlock << " is neither as it was nor as written";
        },
        16);
    EXPECT_GT(states, 2);
}

INSTANTIATE_TEST_SUITE_P(Writes, VdiPowerCutTest, ::testing::ValuesIn(kCutCases),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace quorbin
