// A FAT32 root that does not start at cluster 2, as a defragmenter leaves
// it: its clusters moved elsewhere, in any order, and the boot sector's
// root cluster set to the first. The stale copy of the old root stays in
// cluster 2, now free, so that a layer that looked there would find the
// files and write to the wrong place. Saves land in the moved root: mtools
// reads them back and fsck.fat finds nothing.
#include "fat_file_system.h"
#include "opened_volume.h"
#include "volume_surgery.h"

#include <gtest/gtest.h>

namespace quorbin::test {
namespace {

struct TMovedRootCase {
    const char* Name;
    int RootFiles; // beside the system file; a 512-byte cluster holds 16 entries
    // Where the root's clusters go, in its chain's order.
    std::vector<std::uint32_t> Targets;
};

const TMovedRootCase kCases[] = {
    {"OneClusterFarOut", 3, {40000}},
    // The chain runs backwards, the second cluster before the first.
    {"TwoClustersBackwards", 18, {30000, 20000}},
};

// Copies the root's clusters to `targets`, links them in that order, frees
// the old ones (their bytes stay) and points both boot sectors at the first.
void MoveRoot(TVolumeSurgery& surgery, const std::vector<std::uint32_t>& targets) {
    std::vector<std::uint32_t> old;
    for (std::uint32_t cluster = surgery.Boot(TBootField::RootCluster, 4);
         cluster >= 2 && cluster < 0x0FFFFFF8 && old.size() < 64;
         cluster = surgery.FatEntry(cluster))
        old.push_back(cluster);
    ASSERT_EQ(old.size(), targets.size()) << "the case's root has another length";
    std::string& bytes = surgery.Volume().Disk().Bytes();
    for (std::size_t i = 0; i < old.size(); ++i) {
        ASSERT_EQ(surgery.FatEntry(targets[i]), 0u) << "a target cluster is in use";
        bytes.replace(surgery.ClusterOffset(targets[i]), surgery.ClusterBytes(),
                      bytes.substr(surgery.ClusterOffset(old[i]), surgery.ClusterBytes()));
    }
    for (std::uint32_t cluster : old)
        surgery.SetFatEntry(cluster, 0);
    for (std::size_t i = 0; i < targets.size(); ++i)
        surgery.SetFatEntry(targets[i], i + 1 < targets.size() ? targets[i + 1] : 0x0FFFFFFF);
    surgery.SetBoot(TBootField::RootCluster, 4, targets.front());
    // The backup boot sector says the same, as a defragmenter keeps it.
    const std::uint64_t backup = std::uint64_t{surgery.Boot(TBootField::BackupBootSector, 2)} *
                                 surgery.Boot(TBootField::BytesPerSector, 2);
    ASSERT_NE(backup, 0u);
    bytes.replace(surgery.Volume().Offset() + backup, 512,
                  bytes.substr(surgery.Volume().Offset(), 512));
}

class Fat32MovedRoot : public testing::TestWithParam<TMovedRootCase> {};

TEST_P(Fat32MovedRoot, SavesLandInTheMovedRoot) {
    const TMovedRootCase& test = GetParam();
    TToolVolume volume({32, 512, 1, 33792});
    TVolumeSurgery surgery(volume, 32);
    std::vector<std::pair<std::string, std::string>> files;
    for (int i = 0; i < test.RootFiles; ++i)
        files.push_back({"FILE" + std::to_string(100 + i) + ".TXT", std::string(700, 'f')});
    volume.PutMany(files);
    const std::string old = "[Options]\r\nBootGUI=1\r\n" + std::string(1500, ';');
    volume.Put("MSDOS.SYS", old, "+r +h +s");
    MoveRoot(surgery, test.Targets);
    ASSERT_EQ(volume.FsckProblems(), "") << "the moved root is not a sound volume";
    ASSERT_EQ(volume.Get("MSDOS.SYS"), old);

    std::unique_ptr<TFatFileSystem> system = OpenVolume(volume);
    ASSERT_TRUE(system);
    EXPECT_EQ(system->Read("MSDOS.SYS").Bytes, old);
    const std::string edited = "[Options]\r\nBootGUI=0\r\n" + std::string(2600, ';');
    const std::string copy = "[Options]\r\nBootGUI=1\r\n";
    const std::string_view editedPiece = edited;
    const std::string_view copyPiece = copy;
    ASSERT_EQ(system->Replace("MSDOS.SYS", {&editedPiece, 1}, TFlush::Yes), std::error_code());
    // A new file: its entry takes the moved root's end mark.
    ASSERT_EQ(system->Replace("MSDOS.INI", {&copyPiece, 1}, TFlush::Yes), std::error_code());
    ASSERT_EQ(system->WriteAttributes("MSDOS.SYS", 0x27, TFlush::Yes), std::error_code());
    EXPECT_EQ(system->Read("MSDOS.SYS").Bytes, edited);
    EXPECT_EQ(system->Read("MSDOS.INI").Bytes, copy);

    EXPECT_EQ(surgery.Boot(TBootField::RootCluster, 4), test.Targets.front());
    EXPECT_EQ(volume.Get("MSDOS.SYS"), edited);
    EXPECT_EQ(volume.Get("MSDOS.INI"), copy);
    EXPECT_EQ(volume.AttributeLetters("MSDOS.SYS"), "ASHR");
    EXPECT_EQ(volume.Listing().size(), files.size() + 2);
    for (const auto& [name, bytes] : files)
        EXPECT_EQ(volume.Get(name), bytes) << name;
    EXPECT_EQ(volume.FsckProblems(), "");
    EXPECT_TRUE(volume.GuardsIntact());
}

INSTANTIATE_TEST_SUITE_P(Roots, Fat32MovedRoot, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<TMovedRootCase>& info) {
                             return std::string(info.param.Name);
                         });

} // namespace
} // namespace quorbin::test
