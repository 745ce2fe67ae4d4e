// Saves that fail or are cut at every one of their writes: the name always
// holds the old file or the new one, nothing outside the volume changes,
// a save that reports its failure leaves every byte as it was but the free
// clusters it wrote into, fsck.fat finds at worst lost clusters and FAT
// copies that differ, and after the next start's repair nothing at all.
#include "fat_file_system.h"
#include "opened_volume.h"
#include "volume_surgery.h"

#include <gtest/gtest.h>

namespace quorbin::test {
namespace {

struct TFaultCase {
    const char* Name;
    TVolumeFormat Format;
    bool Exists;   // the file is there before the save
    bool LongName; // it has long-name entries of its own
    int RootFiles; // files before it; FAT32's 512-byte clusters hold 16 entries
};

const TFaultCase kCases[] = {
    {"Fat12Replace", {12, 512, 1, 1024}, true, false, 0},
    {"Fat12New", {12, 512, 2, 1024}, false, false, 3},
    {"Fat16ReplaceLongName", {16, 512, 1, 4096}, true, true, 0},
    {"Fat32Replace", {32, 512, 1, 33792}, true, false, 0},
    // The root's one cluster full: the new file's entry needs another.
    {"Fat32NewGrowsRoot", {32, 512, 1, 33792}, false, false, 31},
};

struct TFaultKind {
    const char* Name;
    TFault Fault;
    std::error_code Error;
};

const TFaultKind kFaults[] = {
    {"fails with EIO", TFault::Fail, std::make_error_code(std::errc::io_error)},
    {"fails with ENOSPC", TFault::Fail, std::make_error_code(std::errc::no_space_on_device)},
    {"writes half, then EIO", TFault::Partial, std::make_error_code(std::errc::io_error)},
    {"is cut with all after it", TFault::Cut, {}},
};

// Where each cluster's bytes lie in the disk, from the boot sector's fields.
std::uint64_t ClusterDiskOffset(TVolumeSurgery& surgery, std::uint32_t cluster) {
    const std::uint64_t sector = surgery.Boot(TBootField::BytesPerSector, 2);
    const std::uint64_t fatSectors = surgery.FatBytes() / sector;
    const std::uint64_t rootSectors =
        (std::uint64_t{surgery.Boot(TBootField::RootEntryCount, 2)} * 32 + sector - 1) / sector;
    const std::uint64_t firstData = surgery.Boot(TBootField::ReservedSectors, 2) +
                                    surgery.Boot(TBootField::FatCount, 1) * fatSectors +
                                    rootSectors;
    return surgery.Volume().Offset() +
           (firstData +
            std::uint64_t{cluster - 2} * surgery.Boot(TBootField::SectorsPerCluster, 1)) *
               sector;
}

// The bytes of the disk with the data of the clusters that `free` lists
// blanked out: what a failed save may not change.
std::string WithoutFreeData(std::string bytes, TVolumeSurgery& surgery,
                            const std::vector<std::uint32_t>& free) {
    for (std::uint32_t cluster : free)
        std::fill_n(bytes.begin() +
                        static_cast<std::ptrdiff_t>(ClusterDiskOffset(surgery, cluster)),
                    surgery.ClusterBytes(), '\0');
    return bytes;
}

class FatFaults : public testing::TestWithParam<TFaultCase> {};

TEST_P(FatFaults, EveryWriteOfASaveMayFail) {
    const TFaultCase& test = GetParam();
    TToolVolume volume(test.Format);
    TVolumeSurgery surgery(volume, test.Format.FatBits);
    const std::size_t cluster = surgery.ClusterBytes();
    std::vector<std::pair<std::string, std::string>> rootFiles;
    for (int i = 0; i < test.RootFiles; ++i)
        rootFiles.push_back({"FILE" + std::to_string(100 + i) + ".TXT", "r"});
    volume.PutMany(rootFiles);
    const std::string old = SystemFileText(cluster * 2 + 5, 'o');
    if (test.Exists)
        volume.Put(test.LongName ? "Msdos.Sys" : "MSDOS.SYS", old, "+r +h +s");
    volume.Put("AFTER.TXT", SystemFileText(cluster + 1, 'a'));
    const std::string edited = SystemFileText(cluster * 3 + 7, 'n');
    const std::string_view piece = edited;
    const std::string original = volume.Disk().Bytes();
    std::vector<std::uint32_t> freeAtStart;
    const std::uint64_t volumeEnd = volume.Offset() + volume.VolumeBytes().size();
    for (std::uint32_t cluster = 2; ClusterDiskOffset(surgery, cluster + 1) <= volumeEnd; ++cluster)
        if (surgery.FatEntry(cluster) == 0)
            freeAtStart.push_back(cluster);
    const std::string originalKept = WithoutFreeData(original, surgery, freeAtStart);

    // How many writes a save makes when nothing goes wrong.
    int writes = 0;
    {
        TFaultDisk counting(volume.Disk(), TFault::Fail, 0);
        std::unique_ptr<TFatFileSystem> files = OpenOn(counting, volume.Offset());
        ASSERT_TRUE(files);
        ASSERT_EQ(files->Replace("MSDOS.SYS", {&piece, 1}, TFlush::Yes), std::error_code());
        writes = counting.Writes();
        ASSERT_EQ(volume.FsckProblems(), "");
    }
    ASSERT_GT(writes, 2);

    for (const TFaultKind& kind : kFaults) {
        bool sawNew = false;
        for (int at = 1; at <= writes; ++at) {
            SCOPED_TRACE(testing::Message()
                         << "write " << at << " of " << writes << " " << kind.Name);
            volume.Disk().Bytes() = original;
            std::error_code saved;
            {
                TFaultDisk faulty(volume.Disk(), kind.Fault, at, kind.Error);
                std::unique_ptr<TFatFileSystem> files = OpenOn(faulty, volume.Offset());
                ASSERT_TRUE(files);
                saved = files->Replace("MSDOS.SYS", {&piece, 1}, TFlush::Yes);
                ASSERT_TRUE(faulty.Faulted());
            }
            // A failure is reported as the disk's own reason.
            if (saved) {
                EXPECT_EQ(saved, kind.Error);
            }
            EXPECT_TRUE(volume.GuardsIntact()) << "bytes outside the volume changed";

            std::unique_ptr<TFatFileSystem> files = OpenOn(volume.Disk(), volume.Offset());
            ASSERT_TRUE(files);
            const TFileRead read = files->Read("MSDOS.SYS");
            const bool isNew = read.Result == TReadResult::Read && read.Bytes == edited;
            const bool isOld = test.Exists ? read.Result == TReadResult::Read && read.Bytes == old
                                           : read.Result == TReadResult::Missing;
            ASSERT_TRUE(isNew || isOld)
                << "neither the old file nor the new: " << read.Error.message();
            if (saved) {
                EXPECT_TRUE(isOld) << "a failed save must leave the old file";
                EXPECT_TRUE(WithoutFreeData(volume.Disk().Bytes(), surgery, freeAtStart) ==
                            originalKept)
                    << "a failed save changed more than free clusters";
            } else if (kind.Fault != TFault::Cut) {
                EXPECT_TRUE(isNew) << "a save reported done must leave the new file";
            }
            // Once a cut comes late enough to keep the new file, later ones do too.
            EXPECT_FALSE(sawNew && isOld) << "the old file came back after a later cut";
            sawNew = sawNew || isNew;

            EXPECT_EQ(volume.FsckProblems(kFsckLostClusters | kFsckFatsDiffer), "");
            if (isNew) {
                EXPECT_EQ(volume.Get("MSDOS.SYS"), edited);
            } else if (test.Exists) {
                EXPECT_EQ(volume.Get("MSDOS.SYS"), old);
            }
            EXPECT_EQ(volume.Get("AFTER.TXT"), SystemFileText(cluster + 1, 'a'));

            const std::string_view storeNames[] = {"MSDOS.SYS"};
            EXPECT_EQ(files->RemoveSaveLeftovers(storeNames, TFlush::Yes), std::error_code());
            EXPECT_EQ(volume.FsckProblems(), "") << "the next start leaves nothing to put right";
            EXPECT_TRUE(volume.GuardsIntact());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Saves, FatFaults, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<TFaultCase>& info) {
                             return std::string(info.param.Name);
                         });

} // namespace
} // namespace quorbin::test
