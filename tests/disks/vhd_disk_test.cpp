// The disk inside a VHD read and written by us: what a write leaves in the
// file, a sector bitmap's say over what reads back, the damage refused at
// the open, and a block addition cut off at each of its writes.
#include "container_file.h"
#include "cut_states.h"
#include "disk_writes.h"
#include "fault_cases.h"
#include "fault_file.h"
#include "file_disk.h"
#include "opened_disks.h"
#include "recording_file.h"
#include "test_files.h"
#include "vhd_disk.h"
#include "vhd_images.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace quorbin {
namespace {

using namespace test;
namespace fs = std::filesystem;

constexpr std::uint32_t kBlock = 4096; // eight sectors: a sector bitmap of one sector
constexpr std::uint64_t kBitmap = 512;
// Sixteen blocks, 65536 bytes. Their table takes 64 bytes, padded to one sector, so an empty image
// is 512 + 1024 + 512 + 512 = 2560 bytes, with its footer at 2048.
constexpr std::uint64_t kDiskSize = 16 * kBlock;

std::unique_ptr<TDisk> OpenDisk(std::shared_ptr<TContainerFile> file) {
    return DiskOrFailure(OpenVhdDisk(std::move(file)));
}

struct TWriteCase {
    const char* Name;
    std::vector<TWrite> Writes;
    int NewBlocks; // blocks the writes add to the file
};

void PrintTo(const TWriteCase& writes, std::ostream* out) {
    *out << writes.Name;
}

// Offsets are on the disk, not in the file. The boundary case starts 100 bytes before block 5, so
// 100 bytes go to block 4 and 200 to block 5. The three-block case runs from 32672 to 40864,
// through blocks 7, 8 and 9; its second write falls inside block 8 and must not add a block.
const TWriteCase kWriteCases[] = {
    {"OneSectorInAnEmptyBlock", {{kBlock * 3 + 512, 512, 'a'}}, 1},
    {"BytesAcrossABlockBoundaryOffSectors", {{kBlock * 5 - 100, 300, 'b'}}, 2},
    {"TwoPiecesOfOneSectorKeepEachOther", {{kBlock + 10, 20, 'c'}, {kBlock + 100, 20, 'd'}}, 1},
    {"TheLastSectorOfTheDisk", {{kDiskSize - 512, 512, 'e'}}, 1},
    {"ThreeBlocksAtOnceThenOverwrittenInPlace",
     {{kBlock * 7 + 4000, 2 * kBlock, 'f'}, {kBlock * 8, 700, 'g'}},
     3},
};

class VhdWriteTest : public ::testing::TestWithParam<TWriteCase> {
protected:
    TScratchFolder scratch;
    fs::path image = scratch / "disk.vhd";
};

TEST_P(VhdWriteTest, ReadsBackTheWritesAndAddsWholeBlocksBeforeTheFooter) {
    const std::string empty = DynamicVhdFile(kDiskSize, kBlock);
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
    EXPECT_EQ(file.size(), empty.size() + GetParam().NewBlocks * (kBitmap + kBlock));
    // The footer moved behind the new blocks, the same bytes as the copy.
    EXPECT_TRUE(file.substr(file.size() - 512) == empty.substr(0, 512));
    auto reopened = OpenDisk(OpenContainer(image, TFileAccess::Read));
    ASSERT_TRUE(reopened);
    EXPECT_TRUE(ReadAll(*reopened) == expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, VhdWriteTest, ::testing::ValuesIn(kWriteCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// A block placed by another program, whose bitmap marks only sector 2.
std::string WithPartlyMarkedBlock() {
    std::string file = DynamicVhdFile(kDiskSize, kBlock);
    const std::string footer = file.substr(file.size() - 512);
    const std::uint64_t blockAt = file.size() - 512;
    file.resize(blockAt);
    std::string bitmap(kBitmap, '\0');
    bitmap[0] = '\x20'; // sectors 0..7 are the bits 0x80..0x01
    // The whole block is filled with 'A', so reading an unmarked sector from the file would show
    // up as 'A' where zeros are expected.
    file += bitmap + std::string(kBlock, 'A') + footer;
    // The table holds sector numbers, not byte offsets: 2048 / 512 = 4.
    PutBig(file, kTableAt + 4 * 1, blockAt / 512, 4); // block 1
    return file;
}

TEST(VhdBitmap, OnlyTheSectorsItMarksReadFromTheBlockAndAWriteMarksItsOwn) {
    TScratchFolder scratch;
    const fs::path image = scratch / "marked.vhd";
    WriteBytes(image, WithPartlyMarkedBlock());
    auto disk = OpenDisk(OpenContainer(image, TFileAccess::ReadWrite));
    ASSERT_TRUE(disk);
    std::string expected(kDiskSize, '\0');
    expected.replace(kBlock + 2 * 512, 512, std::string(512, 'A'));
    EXPECT_TRUE(ReadAll(*disk) == expected);

    // Part of unmarked sector 5: the rest of it reads as zeros, as before,
    // not as the bytes lying in the block.
    ASSERT_FALSE(disk->Write(kBlock + 5 * 512 + 100, std::string(10, 'w')));
    ASSERT_FALSE(disk->Flush());
    expected.replace(kBlock + 5 * 512 + 100, 10, std::string(10, 'w'));
    EXPECT_TRUE(ReadAll(*disk) == expected);
    const std::string file = ReadBytes(image);
    const std::uint64_t blockAt = GetBig(file, kTableAt + 4, 4) * 512;
    // The old bit 0x20 must survive beside the new 0x04, which is set although just 10 of the 512
    // bytes of its sector were written.
    EXPECT_EQ(static_cast<std::uint8_t>(file[blockAt]), 0x24); // sectors 2 and 5
    auto reopened = OpenDisk(OpenContainer(image, TFileAccess::Read));
    ASSERT_TRUE(reopened);
    EXPECT_TRUE(ReadAll(*reopened) == expected);
}

TEST(VhdDisk, ReadsAndWritesOutsideTheDiskAreRefused) {
    TScratchFolder scratch;
    const fs::path image = scratch / "disk.vhd";
    WriteBytes(image, DynamicVhdFile(kDiskSize, kBlock));
    auto disk = OpenDisk(OpenContainer(image, TFileAccess::ReadWrite));
    ASSERT_TRUE(disk);
    std::string sector(512, 'x');
    // Starts 256 bytes inside the disk and ends 256 past it, so a check of the start alone would
    // let it through.
    EXPECT_TRUE(disk->Read(kDiskSize - 256, sector));
    EXPECT_TRUE(disk->Write(kDiskSize, sector));
    // The offset is 2^64 - 11; adding the 512 bytes wraps round to 501, which looks like an end
    // inside the disk, so a plain comparison of the sum would not catch it.
    EXPECT_TRUE(disk->Write(~std::uint64_t{0} - 10, sector));
    // Refused writes must not have added a block either: the file still has the bytes of an empty
    // image.
    EXPECT_EQ(ReadBytes(image), DynamicVhdFile(kDiskSize, kBlock));
}

TEST(FixedVhd, TheDiskEndsWhereTheFooterStarts) {
    TScratchFolder scratch;
    const fs::path image = scratch / "fixed.vhd";
    const std::string file = FixedVhdFile(std::string(8 * 512, 'r'));
    WriteBytes(image, file);
    auto disk = OpenDisk(OpenContainer(image, TFileAccess::ReadWrite));
    ASSERT_TRUE(disk);
    EXPECT_EQ(disk->Size(), 8 * 512u);
    // The last sector of the disk lies right before the footer at 4096, so a write that ran over
    // would damage it.
    ASSERT_FALSE(disk->Write(7 * 512, std::string(512, 'n')));
    // One byte is enough: offset 4096 is the first byte of the footer and no longer part of the
    // disk.
    std::string past(1, '\0');
    EXPECT_TRUE(disk->Write(8 * 512, past));
    EXPECT_TRUE(disk->Read(8 * 512, past));
    const std::string after = ReadBytes(image);
    EXPECT_TRUE(after.substr(8 * 512) == file.substr(8 * 512)); // the footer untouched
    EXPECT_TRUE(after.substr(7 * 512, 512) == std::string(512, 'n'));
}

struct TDamage {
    const char* Name;
    std::function<void(std::string&)> Damage; // to an empty dynamic VHD of 16 blocks
    const char* Reason;
};

void PrintTo(const TDamage& damage, std::ostream* out) {
    *out << damage.Name;
}

// Worked out from the current size, so the result moves when a damage inserts bytes; a damage that
// needs the old place must take it first.
std::size_t FooterAt(const std::string& file) {
    return file.size() - 512;
}

// Points block `block` at `sector` of the file.
void PointBlock(std::string& file, int block, std::uint64_t sector) {
    // The table starts right behind the 1024 bytes the header's checksum covers, so an entry can
    // change without a new checksum.
    PutBig(file, kTableAt + 4 * block, sector, 4);
}

// Each case must get past the checks that come before its own, so a changed footer or header field
// is followed by a new checksum, unless the checksum or the cookie is what the case is about.
// FooterChecksum spoils the footer at the end alone: the whole copy at the start does not save the
// image.
const TDamage kDamages[] = {
    {"FooterChecksum", [](std::string& file) { file[FooterAt(file) + 40] ^= 1; },
     "its footer's checksum is wrong"},
    {"NoFooterAnywhere",
     [](std::string& file) {
         file.replace(0, 8, "garbage!");
         file.replace(FooterAt(file), 8, "garbage!");
     },
     "its footer is missing"},
    {"Differencing",
     [](std::string& file) {
         // The copy and the footer are changed alike, so there is no undamaged one left that gives
         // the old type.
         for (std::size_t at : {std::size_t{0}, FooterAt(file)}) {
             PutBig(file, at + kFooterDiskType, 4, 4);
             ResumFooter(file, at);
         }
     },
     "it is a differencing VHD, which needs its parent image; convert it to a dynamic or "
     "fixed VHD first"},
    {"HeaderCookie", [](std::string& file) { file[kHeaderAt] = 'X'; },
     "its dynamic header is missing"},
    {"HeaderChecksum", [](std::string& file) { file[kHeaderAt + 100] = 1; },
     "its dynamic header's checksum is wrong"},
    {"BlockSizeNotAPowerOfTwo",
     [](std::string& file) {
         PutBig(file, kHeaderAt + kHeaderBlockSize, 3000, 4);
         ResumHeader(file, kHeaderAt);
     },
     "its block size 3000 is not a power of two from 512"},
    {"TableTooShortForTheDisk",
     [](std::string& file) {
         // 15 entries of 4096 bytes reach 61440, one block short of 65536.
         PutBig(file, kHeaderAt + kHeaderMaxEntries, 15, 4);
         ResumHeader(file, kHeaderAt);
     },
     "its allocation table is too short for its disk size"},
    {"TableOutsideTheFile",
     [](std::string& file) {
         // The start, 2552, is still inside the file of 2560 bytes; it is the 64 bytes of the
         // entries that run past the end.
         PutBig(file, kHeaderAt + kHeaderTableOffset, file.size() - 8, 8);
         ResumHeader(file, kHeaderAt);
     },
     "its allocation table lies outside the file"},
    {"BlockOutsideTheFile", [](std::string& file) { PointBlock(file, 2, file.size() / 512); },
     "block 2 of its allocation table lies outside the file"},
    {"BlockOverTheFooterAtTheEnd",
     [](std::string& file) { PointBlock(file, 0, FooterAt(file) / 512 - 1); },
     "block 0 of its allocation table lies outside the file"},
    {"BlockOverTheHeader",
     [](std::string& file) {
         // Room is added so that the block, nine sectors from sector 2, ends within the file, now
         // 14 sectors long; otherwise it would lie outside the file as well, and the overlap would
         // not be the one thing wrong.
         file.insert(FooterAt(file), std::string(kBitmap + kBlock, '\0'));
         PointBlock(file, 4, kHeaderAt / 512 + 1);
     },
     "block 4 of its allocation table overlaps its dynamic header"},
    {"TwoBlocksInOnePlace",
     [](std::string& file) {
         // Taken before the insert, while the footer is still at sector 4. Block 1 then covers
         // sectors 4 to 12 and block 9 sectors 7 to 15, both before the footer at its new place,
         // 22.
         const std::uint64_t at = FooterAt(file) / 512;
         file.insert(FooterAt(file), std::string(2 * (kBitmap + kBlock), '\0'));
         PointBlock(file, 1, at);
         PointBlock(file, 9, at + 3);
     },
     "blocks 1 and 9 of its allocation table overlap"},
};

class VhdDamageTest : public ::testing::TestWithParam<TDamage> {};

TEST_P(VhdDamageTest, IsRefusedWithWhatIsWrong) {
    TScratchFolder scratch;
    const fs::path image = scratch / "damaged.vhd";
    std::string file = DynamicVhdFile(kDiskSize, kBlock);
    GetParam().Damage(file);
    WriteBytes(image, file);
    auto opened = OpenVhdDisk(OpenContainer(image, TFileAccess::ReadWrite));
    ASSERT_TRUE(std::holds_alternative<std::string>(opened));
    EXPECT_EQ(std::get<std::string>(opened), GetParam().Reason);
    EXPECT_TRUE(ReadBytes(image) == file);
}

INSTANTIATE_TEST_SUITE_P(Damages, VhdDamageTest, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.Name); });

class VhdFaultTest : public ::testing::TestWithParam<TFaultCase> {};

// One block already written; then a write that adds another, which fails
// at each of its writes (or flushes) in turn, or finds the device full
// from that write on. The failure is reported and the file still ends in
// a footer.
TEST_P(VhdFaultTest, AFailureAnywhereInABlockAdditionLeavesThePreviousDisk) {
    TScratchFolder scratch;
    const fs::path image = scratch / "disk.vhd";
    std::string before(kDiskSize, '\0');
    {
        WriteBytes(image, DynamicVhdFile(kDiskSize, kBlock));
        auto disk = OpenDisk(OpenContainer(image, TFileAccess::ReadWrite));
        ASSERT_TRUE(disk);
        ASSERT_FALSE(disk->Write(kBlock * 2, std::string(kBlock, 'P')));
        before.replace(kBlock * 2, kBlock, std::string(kBlock, 'P'));
    }
    const std::string previousFile = ReadBytes(image);
    const std::uint64_t newAt = kBlock * 6 + 512;
    const std::string newBytes(1024, 'N');

    // How many writes and flushes the addition takes, counted on a copy.
    int steps = 0;
    {
        const fs::path copy = scratch / "count.vhd";
        WriteBytes(copy, previousFile);
        auto counting = OpenFaultyContainer(copy, GetParam().Fault, -1);
        auto disk = OpenDisk(counting);
        ASSERT_TRUE(disk);
        ASSERT_FALSE(disk->Write(newAt, newBytes));
        steps = GetParam().Fault == TFault::FailFlush ? counting->Flushes() : counting->Writes();
        ASSERT_GE(steps, GetParam().Fault == TFault::FailFlush ? 2 : 4);
    }
    for (int at = 1; at <= steps; ++at) {
        SCOPED_TRACE("failing at " + std::to_string(at));
        WriteBytes(image, previousFile);
        auto faulty = OpenFaultyContainer(image, GetParam().Fault, at);
        auto disk = OpenDisk(faulty);
        ASSERT_TRUE(disk);
        EXPECT_TRUE(disk->Write(newAt, newBytes));
        disk.reset();
        EXPECT_TRUE(EndsInValidFooter(ReadBytes(image))) << "the file ends in no footer";
        // A flush that failed after the table entry was written has the new
        // disk; anything else the old one.
        auto reopened = OpenDisk(OpenContainer(image, TFileAccess::ReadWrite));
        ASSERT_TRUE(reopened);
        const std::string now = ReadAll(*reopened);
        std::string after = before;
        after.replace(newAt, newBytes.size(), newBytes);
        const bool old = now == before;
        EXPECT_TRUE(old || (now == after && at == steps && GetParam().Fault != TFault::CutWrite))
            << "neither the old disk nor, after its last step, the new one";
        // The disk goes on: the same write again, whole this time.
        ASSERT_FALSE(reopened->Write(newAt, newBytes));
        ASSERT_FALSE(reopened->Flush());
        EXPECT_TRUE(ReadAll(*reopened) == after);
        auto last = OpenDisk(OpenContainer(image, TFileAccess::Read));
        ASSERT_TRUE(last);
        EXPECT_TRUE(ReadAll(*last) == after);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, VhdFaultTest, ::testing::ValuesIn(kFaultCases),
                         FaultCaseName<::testing::TestParamInfo<TFaultCase>>);

// The disk a VHD file held in memory reads as, or nothing when it does not
// open (the reason in `why`).
std::optional<std::string> DiskOfFile(const std::string& file, std::string* why) {
    return DiskBytesOrWhy(OpenVhdDisk(std::make_shared<TRecordingFile>(file)), why);
}

struct TCutCase {
    const char* Name;
    std::function<std::string()> Make; // the file before the write
    TWrite Write;
};

void PrintTo(const TCutCase& cutCase, std::ostream* out) {
    *out << cutCase.Name;
}

const TCutCase kCutCases[] = {
    {"ANewBlock", [] { return DynamicVhdFile(kDiskSize, kBlock); }, {kBlock * 3 + 512, 1024, 'n'}},
    // Unmarked sectors of a block placed by another program hold bytes
    // ('A') that must never show through a bit set too early.
    {"UnmarkedSectorsOfAPlacedBlock", WithPartlyMarkedBlock, {kBlock + 4 * 512, 1024, 'm'}},
    {"APlacedBlockAndANewOne", WithPartlyMarkedBlock, {kBlock * 2 - 512, 1024, 'o'}},
};

class VhdPowerCutTest : public ::testing::TestWithParam<TCutCase> {};

// The write is recorded; then every state the medium may hold after a cut
// is put together: each flush is a point the medium has reached, and of
// the writes since the last flush any sectors, in any combination, may
// have reached it too. Each state is a file that ends in a valid footer,
// and each block of its disk reads as it was or as written (a write over
// two blocks is two steps, as on any disk).
TEST_P(VhdPowerCutTest, EveryStateACutCanLeaveHasEachBlockOldOrNewInAFileEndingInAFooter) {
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
            ASSERT_TRUE(EndsInValidFooter(state)) << "the file ends in no footer";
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

INSTANTIATE_TEST_SUITE_P(Writes, VhdPowerCutTest, ::testing::ValuesIn(kCutCases),
                         [](const auto& info) { return std::string(info.param.Name); });

struct TLeftover {
    const char* Name;
    // What a block addition cut off left behind the table of an empty
    // VHD, where the next block goes: its bitmap, part or all of its data,
    // and behind them the footer or nothing.
    std::uint64_t DataBytes;
    bool FooterBehind;
};

void PrintTo(const TLeftover& leftover, std::ostream* out) {
    *out << leftover.Name;
}

class VhdLeftoverTest : public ::testing::TestWithParam<TLeftover> {};

TEST_P(VhdLeftoverTest, ABlockAddedWhereACutAdditionLeftBytesReadsAsZerosAroundTheWrite) {
    std::string file = DynamicVhdFile(kDiskSize, kBlock);
    const std::string footer = file.substr(FooterAt(file));
    file.resize(FooterAt(file));
    file += std::string(kBitmap, '\xFF') + std::string(GetParam().DataBytes, 'J');
    if (GetParam().FooterBehind)
        file += footer;
    auto recording = std::make_shared<TRecordingFile>(file);
    std::string why;
    const std::optional<std::string> before = DiskOfFile(file, &why);
    ASSERT_TRUE(before) << why;
    ASSERT_TRUE(*before == std::string(kDiskSize, '\0'));
    {
        auto disk = OpenDisk(recording);
        ASSERT_TRUE(disk);
        ASSERT_FALSE(disk->Write(kBlock * 9 + 1024, std::string(512, 'w')));
        ASSERT_FALSE(disk->Flush());
    }
    std::string expected(kDiskSize, '\0');
    expected.replace(kBlock * 9 + 1024, 512, std::string(512, 'w'));
    const std::optional<std::string> after = DiskOfFile(recording->Bytes(), &why);
    ASSERT_TRUE(after) << why;
    EXPECT_TRUE(*after == expected) << "bytes of the cut addition show through";
    EXPECT_TRUE(EndsInValidFooter(recording->Bytes()));
}

INSTANTIATE_TEST_SUITE_P(Leftovers, VhdLeftoverTest,
                         ::testing::Values(TLeftover{"HalfABlockNoFooter", kBlock / 2, false},
                                           TLeftover{"AWholeBlockNoFooter", kBlock, false},
                                           TLeftover{"AWholeBlockAndTheFooter", kBlock, true},
                                           TLeftover{"HalfABlockAndTheFooter", kBlock / 2, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

struct TFixedSize {
    const char* Name;
    std::int64_t PastTheDisk; // bytes the footer's size claims beyond the disk's bytes
    const char* Refusal;      // none: the disk opens, of the size claimed
};

void PrintTo(const TFixedSize& size, std::ostream* out) {
    *out << size.Name;
}

constexpr const char* kLargerThanTheFile = "its footer gives a disk larger than the file";

class FixedVhdSizeTest : public ::testing::TestWithParam<TFixedSize> {};

TEST_P(FixedVhdSizeTest, ADiskThatWouldReachIntoTheFooterIsRefused) {
    const std::string disk(8 * 512, 'd');
    std::string file = FixedVhdFile(disk);
    const std::uint64_t claimed = disk.size() + GetParam().PastTheDisk;
    PutBig(file, FooterAt(file) + 48, claimed, 8); // current size
    ResumFooter(file, FooterAt(file));
    auto opened = OpenVhdDisk(std::make_shared<TRecordingFile>(file));
    if (GetParam().Refusal) {
        ASSERT_TRUE(std::holds_alternative<std::string>(opened));
        EXPECT_EQ(std::get<std::string>(opened), GetParam().Refusal);
        return;
    }
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<TDisk>>(opened))
        << std::get<std::string>(opened);
    EXPECT_EQ(std::get<std::unique_ptr<TDisk>>(opened)->Size(), claimed);
}

INSTANTIATE_TEST_SUITE_P(Sizes, FixedVhdSizeTest,
                         ::testing::Values(TFixedSize{"TheDiskItself", 0, nullptr},
                                           TFixedSize{"ASectorShort", -512, nullptr},
                                           TFixedSize{"OneByteIntoTheFooter", 1,
                                                      "its disk size is not a whole number of "
                                                      "sectors"},
                                           TFixedSize{"TheWholeFooter", 512, kLargerThanTheFile},
                                           TFixedSize{"PastTheFile", 4096, kLargerThanTheFile}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace quorbin
