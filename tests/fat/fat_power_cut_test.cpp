// Saves cut by a power loss: the writes since the last flush may land in
// any subset and any order. At every moment of a save, and for several
// ways its pending writes may land, the system file is the old one or the
// new one byte for byte, every other file is unchanged, and fsck.fat finds
// no worse than lost clusters and differing FAT copies before the next
// start, and nothing at all after it.
#include "fat_file_system.h"
#include "opened_volume.h"
#include "power_cut_disk.h"
#include "volume_surgery.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace quorbin::test {
namespace {

struct TPowerCutCase {
    const char* Name;
    TVolumeFormat Format;
    bool Exists;   // the file is there before the save
    bool LongName; // it has long-name entries of its own
    int RootFiles; // files before it; FAT32's 512-byte clusters hold 16 entries
};

const TPowerCutCase kCases[] = {
    {"Fat12Replace", {12, 512, 1, 1024}, true, false, 2},
    {"Fat12New", {12, 512, 2, 1024}, false, false, 3},
    {"Fat16ReplaceLongName", {16, 512, 1, 4096}, true, true, 1},
    {"Fat32Replace", {32, 512, 1, 33792}, true, false, 1},
    // The root's one cluster full: the new file's entry needs another.
    {"Fat32NewGrowsRoot", {32, 512, 1, 33792}, false, false, 31},
};

// Random ways the pending writes of each moment may land, beside the
// ways where one sector alone lands or alone does not.
constexpr int kRandomLandings = 3;

class FatPowerCut : public testing::TestWithParam<TPowerCutCase> {};

TEST_P(FatPowerCut, OldFileOrNewAndEveryOtherFileKept) {
    const TPowerCutCase& test = GetParam();
    TToolVolume volume(test.Format);
    TVolumeSurgery surgery(volume, test.Format.FatBits);
    const std::size_t cluster = surgery.ClusterBytes();
    // The other files, each over more than one cluster, around the system file.
    std::map<std::string, std::string> others;
    for (int i = 0; i < test.RootFiles; ++i)
        others["FILE" + std::to_string(100 + i) + ".TXT"] = SystemFileText(
            cluster + 3 + static_cast<std::size_t>(i), static_cast<char>('a' + i % 20));
    volume.PutMany({others.begin(), others.end()});
    const std::string old = SystemFileText(cluster * 2 + 5, 'o');
    if (test.Exists)
        volume.Put(test.LongName ? "Msdos.Sys" : "MSDOS.SYS", old, "+r +h +s");
    others["AFTER.TXT"] = SystemFileText(cluster * 2 + 1, 'z');
    volume.Put("AFTER.TXT", others["AFTER.TXT"]);
    const std::string edited = SystemFileText(cluster * 3 + 7, 'n');
    const std::string_view piece = edited;

    TPowerCutDisk disk(volume.Disk().Bytes());
    {
        std::unique_ptr<TFatFileSystem> files = OpenOn(disk, volume.Offset());
        ASSERT_TRUE(files);
        ASSERT_EQ(files->Replace("MSDOS.SYS", {&piece, 1}, TFlush::Yes), std::error_code());
    }
    const std::size_t writes = disk.Writes();
    ASSERT_GT(writes, 2u);

    std::mt19937 random(20240601);
    for (std::size_t at = 0; at <= writes; ++at) {
        const std::size_t pending = disk.PendingSectors(at);
        std::vector<std::vector<std::size_t>> landings = {{}};
        std::vector<std::size_t> all(pending);
        for (std::size_t i = 0; i < pending; ++i)
            all[i] = i;
        if (pending > 0)
            landings.push_back(all);
        // Each sector landing alone, and each the one that did not land.
        for (std::size_t i = 0; i < pending && pending > 1; ++i) {
            landings.push_back({i});
            std::vector<std::size_t> allBut = all;
            allBut.erase(allBut.begin() + static_cast<std::ptrdiff_t>(i));
            landings.push_back(allBut);
        }
        for (int i = 0; i < kRandomLandings && pending > 1; ++i)
            landings.push_back(disk.RandomLanding(at, random));
        for (const std::vector<std::size_t>& landed : landings) {
            std::string order;
            for (std::size_t index : landed)
                order += " " + std::to_string(index);
            SCOPED_TRACE(testing::Message() << "power lost after write " << at << " of " << writes
                                            << ", of " << pending << " pending sectors landed:"
                                            << (landed.empty() ? " none" : order));
            volume.Disk().Bytes() = disk.Medium(at, landed);
            EXPECT_TRUE(volume.GuardsIntact()) << "bytes outside the volume changed";

            std::unique_ptr<TFatFileSystem> files = OpenOn(volume.Disk(), volume.Offset());
            ASSERT_TRUE(files);
            const TFileRead read = files->Read("MSDOS.SYS");
            const bool isNew = read.Result == TReadResult::Read && read.Bytes == edited;
            const bool isOld = test.Exists ? read.Result == TReadResult::Read && read.Bytes == old
                                           : read.Result == TReadResult::Missing;
            EXPECT_TRUE(isNew || isOld)
                << "neither the old file nor the new: " << read.Error.message();
            for (const auto& [name, bytes] : others)
                EXPECT_EQ(files->Read(name).Bytes, bytes) << name << " changed";
            EXPECT_EQ(volume.FsckProblems(kFsckLostClusters | kFsckFatsDiffer), "");
            // mtools, the yardstick, sees the same system file.
            if (isNew || (isOld && test.Exists)) {
                EXPECT_EQ(volume.Get("MSDOS.SYS"), isNew ? edited : old);
            }

            // The next start puts right what the cut left.
            const std::string_view storeNames[] = {"MSDOS.SYS"};
            EXPECT_EQ(files->RemoveSaveLeftovers(storeNames, TFlush::Yes), std::error_code())
                << files->Damage();
            EXPECT_EQ(volume.FsckProblems(), "");
            const TFileRead next = files->Read("MSDOS.SYS");
            EXPECT_EQ(next.Result, read.Result);
            EXPECT_EQ(next.Bytes, read.Bytes) << "the next start changed the system file";
            for (const auto& [name, bytes] : others)
                EXPECT_EQ(files->Read(name).Bytes, bytes) << name << " changed at the next start";
            if (testing::Test::HasFailure())
                return; // one moment's report is enough to see the fault
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Saves, FatPowerCut, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<TPowerCutCase>& info) {
                             return std::string(info.param.Name);
                         });

} // namespace
} // namespace quorbin::test
