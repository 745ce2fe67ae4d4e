// Saves on volumes of every FAT type and cluster size, made and checked by
// the real tools: after each save fsck.fat finds nothing, mtools reads back
// exactly what was written, and we read exactly what mtools wrote.
#include "fat_file_system.h"
#include "opened_volume.h"
#include "volume_surgery.h"

#include <gtest/gtest.h>

namespace quorbin::test {
namespace {

struct TShape {
    const char* Name;
    TVolumeFormat Format;
    bool Fragmented; // the system file in pieces, the free space in holes
    bool LongNames;  // long-named neighbours, and the system file with a long name of its own
    bool Dirty;      // clean-shutdown and no-error bits cleared in FAT[1]
    int RootFiles;   // files put in the root first: FAT32's root then spans clusters
};

const TShape kShapes[] = {
    {"Fat12Sector512Cluster512", {12, 512, 1, 1024}, true, false, false, 0},
    {"Fat12Cluster2K", {12, 512, 4, 2048}, false, true, false, 0},
    {"Fat12Cluster32K", {12, 512, 64, 8192}, true, false, false, 0},
    {"Fat12OneFat", {12, 512, 2, 1024, 0, 1}, true, true, false, 0},
    {"Fat12Sector4096", {12, 4096, 1, 4096}, true, false, false, 0},
    {"Fat16Cluster2K", {16, 512, 4, 10240}, false, true, true, 0},
    {"Fat16Sector4096", {16, 4096, 1, 20480}, true, false, false, 0},
    {"Fat16Cluster512", {16, 512, 1, 4096}, true, true, false, 20},
    {"Fat32Cluster512", {32, 512, 1, 33792}, true, true, false, 40},
    {"Fat32Dirty", {32, 512, 1, 33792}, false, false, true, 0},
    {"Fat32Sector1024", {32, 1024, 1, 67584}, true, false, false, 0},
};

// Text of about `bytes` bytes, different for each `seed`.
std::string Text(std::size_t bytes, char seed) {
    std::string text;
    for (std::size_t line = 0; text.size() < bytes; ++line)
        text += ";line " + std::to_string(line) + " " + std::string(1, seed) +
                std::string(40, static_cast<char>('a' + line % 26)) + "\r\n";
    text.resize(bytes);
    return text;
}

// FAT[1]'s two top bits (FAT16's 15 and 14, FAT32's 27 and 26), in every copy.
void SetShutdownBits(TVolumeSurgery& surgery, int fatBits, bool clean) {
    const std::uint32_t bits = fatBits == 16 ? 0xC000 : 0x0C000000;
    for (int copy = 0; copy < static_cast<int>(surgery.Boot(TBootField::FatCount, 1)); ++copy) {
        const std::uint32_t entry = surgery.FatEntry(1, copy);
        surgery.SetFatEntry(1, clean ? entry | bits : entry & ~bits, copy);
    }
}

class FatShapes : public testing::TestWithParam<TShape> {};

TEST_P(FatShapes, SavesReadBackWithTheTools) {
    const TShape& shape = GetParam();
    TToolVolume volume(shape.Format);
    TVolumeSurgery surgery(volume, shape.Format.FatBits);
    const std::size_t cluster = surgery.ClusterBytes();

    std::vector<std::pair<std::string, std::string>> rootFiles;
    for (int i = 0; i < shape.RootFiles; ++i)
        rootFiles.push_back({"FILE" + std::to_string(100 + i) + ".TXT", Text(10, 'r')});
    volume.PutMany(rootFiles);
    if (shape.LongNames)
        volume.Put("A long name before.txt", "before");
    // One-cluster holes that the system file's clusters then fill.
    auto makeHoles = [&](const std::string& prefix) {
        std::vector<std::pair<std::string, std::string>> fillers;
        std::vector<std::string> removed;
        for (int i = 0; i < 8; ++i) {
            fillers.push_back({prefix + std::to_string(i) + ".DAT", Text(cluster, 'f')});
            if (i % 2 == 0)
                removed.push_back("::/" + fillers.back().first);
        }
        volume.PutMany(fillers);
        volume.Mtools("mdel", removed);
    };
    if (shape.Fragmented)
        makeHoles("HOLE");
    const std::string old = Text(cluster * 3 + cluster / 3, 'o');
    // Mixed case gives the file long-name entries around its short name.
    const std::string systemName = shape.LongNames ? "Msdos.Sys" : "MSDOS.SYS";
    // mtools takes FAT32's free clusters from the hint on: from the start, the holes.
    if (shape.Format.FatBits == 32)
        surgery.SetFsInfoNextFree(2);
    volume.Put(systemName, old, "+r +h +s");
    if (shape.LongNames)
        volume.Put("A long name after.txt", "after");
    if (shape.Fragmented) {
        makeHoles("GAP");
        ASSERT_GT(surgery.Chain("MSDOS   SYS")[1], surgery.Chain("MSDOS   SYS")[0] + 1)
            << "the system file should lie in pieces";
    }
    if (shape.Dirty)
        SetShutdownBits(surgery, shape.Format.FatBits, false);
    const unsigned allowed = shape.Dirty ? kFsckDirtyBit : kFsckClean;
    ASSERT_EQ(volume.FsckProblems(allowed), "");
    const std::uint32_t shutdownEntry = surgery.FatEntry(1);

    std::unique_ptr<TFatFileSystem> files = OpenVolume(volume);
    ASSERT_TRUE(files);
    TFileRead read = files->Read("msdos.sys");
    ASSERT_EQ(read.Result, TReadResult::Read) << read.Error.message();
    EXPECT_EQ(read.Bytes, old);
    EXPECT_EQ(std::get<std::uint32_t>(files->ReadAttributes("MSDOS.SYS")), 0x27u);

    // The new text in three pieces, their joins off the cluster boundaries.
    const std::string edited = Text(cluster * 4 + 17, 'n');
    const std::string_view pieces[] = {std::string_view(edited).substr(0, 100),
                                       std::string_view(edited).substr(100, cluster),
                                       std::string_view(edited).substr(100 + cluster)};
    ASSERT_EQ(files->WriteAttributes("MSDOS.SYS", 0, TFlush::Yes), std::error_code());
    ASSERT_EQ(files->Replace("MSDOS.SYS", pieces, TFlush::Yes), std::error_code());
    ASSERT_EQ(files->WriteAttributes("MSDOS.SYS", 0x27, TFlush::Yes), std::error_code());
    EXPECT_EQ(files->Read("MSDOS.SYS").Bytes, edited);
    // Files that were not there: one with text, one empty.
    const std::string_view copy = old;
    ASSERT_EQ(files->Replace("MSDOS.BAK", {&copy, 1}, TFlush::No), std::error_code());
    ASSERT_EQ(files->Replace("MSDOS.INI", {}, TFlush::No), std::error_code());

    EXPECT_TRUE(volume.GuardsIntact());
    EXPECT_EQ(surgery.FatEntry(1), shutdownEntry) << "the shutdown bits must stay as they were";
    EXPECT_EQ(volume.FsckProblems(allowed), "");
    if (shape.Dirty)
        SetShutdownBits(surgery, shape.Format.FatBits, true); // mtools reads only clean volumes
    EXPECT_EQ(volume.Get("MSDOS.SYS"), edited);
    EXPECT_EQ(volume.AttributeLetters("MSDOS.SYS"), "ASHR");
    EXPECT_EQ(volume.Get("MSDOS.BAK"), old);
    EXPECT_EQ(volume.Get("MSDOS.INI"), "");
    EXPECT_EQ(surgery.StartCluster("MSDOS   INI"), 0u) << "an empty file has no cluster";
    if (shape.LongNames) {
        const std::vector<std::string> listing = volume.Listing();
        for (const char* name : {"A long name before.txt", "A long name after.txt", "Msdos.Sys"})
            EXPECT_NE(std::find(listing.begin(), listing.end(), name), listing.end())
                << name << " should keep its long name";
    }
    if (shape.Format.FatBits == 32) {
        EXPECT_EQ(surgery.FsInfoFreeCount(), surgery.FreeClusters());
    }
}

TEST_P(FatShapes, SaveThatDoesNotFitChangesNothing) {
    const TShape& shape = GetParam();
    if (shape.Dirty)
        GTEST_SKIP() << "the same as its clean shape here";
    TToolVolume volume(shape.Format);
    TVolumeSurgery surgery(volume, shape.Format.FatBits);
    const std::uint32_t cluster = surgery.ClusterBytes();
    volume.Put("MSDOS.SYS", Text(cluster + 1, 'o'), "+r +h +s");
    // Fill all but three clusters, so that a save of four cannot fit.
    const std::uint32_t keepFree = 3;
    volume.Put("FILLER.DAT", std::string((surgery.FreeClusters() - keepFree) * cluster, 'x'));
    ASSERT_EQ(surgery.FreeClusters(), keepFree);

    std::unique_ptr<TFatFileSystem> files = OpenVolume(volume);
    ASSERT_TRUE(files);
    const std::string before = volume.Disk().Bytes();
    const int writesBefore = volume.Disk().Writes();
    const std::string tooLarge = Text(cluster * (keepFree + 1), 'n');
    const std::string_view piece = tooLarge;
    EXPECT_EQ(files->Replace("MSDOS.SYS", {&piece, 1}, TFlush::Yes),
              std::make_error_code(std::errc::no_space_on_device));
    EXPECT_EQ(volume.Disk().Writes(), writesBefore);
    EXPECT_TRUE(volume.Disk().Bytes() == before);

    // Exactly the free clusters: it fits, the old ones are freed after.
    const std::string fits = Text(cluster * keepFree, 'f');
    const std::string_view fitting = fits;
    ASSERT_EQ(files->Replace("MSDOS.SYS", {&fitting, 1}, TFlush::Yes), std::error_code());
    EXPECT_EQ(surgery.FreeClusters(), 2u);
    EXPECT_EQ(volume.FsckProblems(), "");
    EXPECT_EQ(volume.Get("MSDOS.SYS"), fits);
}

INSTANTIATE_TEST_SUITE_P(Volumes, FatShapes, testing::ValuesIn(kShapes),
                         [](const testing::TestParamInfo<TShape>& info) {
                             return std::string(info.param.Name);
                         });

} // namespace
} // namespace quorbin::test
