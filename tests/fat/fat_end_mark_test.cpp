// Entries left past the root's end mark, with names and chains that look
// live, as an older program's deletions leave them. A new file takes the
// end mark's slot; what lay past the mark must stay unseen: mtools lists
// no such file afterwards and fsck.fat finds nothing.
#include "fat_file_system.h"
#include "opened_volume.h"
#include "volume_surgery.h"

#include <gtest/gtest.h>

namespace quorbin::test {
namespace {

struct TEndMarkCase {
    const char* Name;
    TVolumeFormat Format;
    int RootFiles; // beside the system file: the end mark is slot RootFiles + 1
};

const TEndMarkCase kCases[] = {
    // The mark in the middle of a sector, stale entries after it there and in the next one.
    {"Fat12MidSector", {12, 512, 1, 1024}, 3},
    // The mark in a sector's last slot: the stale entries lie in the next sector.
    {"Fat16LastSlotOfSector", {16, 512, 1, 4096}, 14},
    // The mark in the last slot of the root's first cluster; its second holds the stale entries.
    {"Fat32LastSlotOfCluster", {32, 512, 1, 33792}, 14},
};

class FatEndMark : public testing::TestWithParam<TEndMarkCase> {};

TEST_P(FatEndMark, EntriesPastTheMarkStayUnseen) {
    const TEndMarkCase& test = GetParam();
    TToolVolume volume(test.Format);
    TVolumeSurgery surgery(volume, test.Format.FatBits);
    std::vector<std::pair<std::string, std::string>> files;
    for (int i = 0; i < test.RootFiles; ++i)
        files.push_back({"FILE" + std::to_string(100 + i) + ".TXT", std::string(300, 'f')});
    volume.PutMany(files);
    const std::string old = "[Options]\r\nBootGUI=1\r\n" + std::string(1200, ';');
    volume.Put("MSDOS.SYS", old, "+r +h +s");
    if (test.Format.FatBits == 32) {
        // A second cluster for the root, all zero, as a root that once grew keeps it.
        const std::uint32_t root = surgery.Boot(TBootField::RootCluster, 4);
        const std::uint32_t second = 60000;
        ASSERT_EQ(surgery.FatEntry(second), 0u);
        surgery.SetFatEntry(root, second);
        surgery.SetFatEntry(second, 0x0FFFFFFF);
        volume.Disk().Bytes().replace(surgery.ClusterOffset(second), surgery.ClusterBytes(),
                                      surgery.ClusterBytes(), '\0');
    }
    const std::size_t mark = static_cast<std::size_t>(test.RootFiles) + 1;
    ASSERT_EQ(volume.Disk().Bytes()[surgery.RootSlotOffset(mark)], '\0');
    ASSERT_EQ(volume.Disk().Bytes()[surgery.RootSlotOffset(mark - 1)], 'M') << "MSDOS.SYS last";
    // Past the mark: right after it an empty file, which the new entry's
    // moved mark covers; further on a file with a chain of its own in the
    // FAT, as the file it was left it (fsck.fat reads past the mark and
    // takes both for files; DOS and mtools stop at the mark).
    const std::uint32_t eoc = test.Format.FatBits == 12   ? 0xFFF
                              : test.Format.FatBits == 16 ? 0xFFFF
                                                          : 0x0FFFFFFF;
    for (std::uint32_t cluster : {100u, 101u})
        ASSERT_EQ(surgery.FatEntry(cluster), 0u);
    surgery.SetFatEntry(100, 101);
    surgery.SetFatEntry(101, eoc);
    volume.Disk().Bytes().replace(surgery.ClusterOffset(100), 5, "stale");
    surgery.SetRootSlot(mark + 1, "STALE   TXT", 0, 0);
    surgery.SetRootSlot(mark + 13, "GHOST   SYS", 100, surgery.ClusterBytes() + 5);
    if (test.Format.FatBits == 32)
        surgery.SetFsInfoFreeCount(surgery.FreeClusters());
    ASSERT_EQ(volume.FsckProblems(), "");
    ASSERT_EQ(volume.Listing().size(), files.size() + 1);

    std::unique_ptr<TFatFileSystem> system = OpenVolume(volume);
    ASSERT_TRUE(system);
    const std::string copy = "[Options]\r\nBootGUI=1\r\n";
    const std::string edited = "[Options]\r\nBootGUI=0\r\n" + std::string(900, ';');
    const std::string_view copyPiece = copy;
    const std::string_view editedPiece = edited;
    ASSERT_EQ(system->Replace("MSDOS.INI", {&copyPiece, 1}, TFlush::Yes), std::error_code());
    ASSERT_EQ(system->Replace("MSDOS.SYS", {&editedPiece, 1}, TFlush::Yes), std::error_code());
    ASSERT_EQ(volume.Disk().Bytes()[surgery.RootSlotOffset(mark)], 'M') << "the mark's own slot";

    std::vector<std::string> expected;
    for (const auto& [name, bytes] : files)
        expected.push_back(name);
    expected.push_back("MSDOS.SYS");
    expected.push_back("MSDOS.INI");
    EXPECT_EQ(volume.Listing(), expected);
    const auto names = system->RootNames();
    ASSERT_TRUE(std::holds_alternative<std::vector<std::string>>(names));
    EXPECT_EQ(std::get<std::vector<std::string>>(names), expected);
    EXPECT_EQ(volume.Get("MSDOS.INI"), copy);
    EXPECT_EQ(volume.Get("MSDOS.SYS"), edited);
    EXPECT_EQ(volume.FsckProblems(), "");
    EXPECT_TRUE(volume.GuardsIntact());
}

INSTANTIATE_TEST_SUITE_P(Roots, FatEndMark, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<TEndMarkCase>& info) {
                             return std::string(info.param.Name);
                         });

} // namespace
} // namespace quorbin::test
