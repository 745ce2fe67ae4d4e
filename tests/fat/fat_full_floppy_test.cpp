// A thousand saves of the command line's kind into a nearly full floppy,
// many of them cut at a random write as a power loss cuts them: none fails
// for want of space, and after each next start fsck.fat finds nothing at
// all, neither lost clusters nor differing FATs nor a wrong free count.
#include "memory_disks.h"
#include "volume_store.h"
#include "volume_surgery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace quorbin::test {
namespace {

constexpr int kSaves = 1000;
constexpr int kCutEvery = 3; // every third save is cut
// Free clusters left beside the store's files: one copy of the system file
// (four clusters) and a little more. Every cluster a cut save lost and the
// next start did not take back is missed by the next save.
constexpr std::uint32_t kSpareClusters = 8;

// A start and a save with its writes passing through `disk`.
void SetBootDelay(TToolVolume& volume, std::unique_ptr<TDisk> disk, int delay) {
    const TBootStore store = StoreOverDisk(volume, std::move(disk));
    store.SetOptionValues(std::vector<TProfileEntry>{{"BootDelay", std::to_string(delay)}});
}

TEST(FatNearlyFullFloppy, CutSavesNeverRunOutOfSpaceAndTheNextStartLeavesItClean) {
    TToolVolume volume({12, 512, 1, 1440});
    TVolumeSurgery surgery(volume, 12);
    volume.Put("IO.SYS", std::string(3000, 'i'), "+r +h +s");
    volume.Put("MSDOS.SYS", Windows98SystemFile(), "+r +h +s");
    // The first save makes the two copies, so that the filler leaves exactly
    // the spare clusters beside all three files.
    SetBootDelay(volume, std::make_unique<TFaultDisk>(volume.Disk(), TFault::Cut, 0), 2);
    const std::uint32_t free = surgery.FreeClusters();
    ASSERT_GT(free, kSpareClusters);
    volume.Put("FILLER.BIN",
               std::string((free - kSpareClusters) * std::size_t{surgery.ClusterBytes()}, 'f'));
    ASSERT_EQ(surgery.FreeClusters(), kSpareClusters);
    ASSERT_EQ(volume.FsckProblems(), "");
    const std::string filler = volume.Get("FILLER.BIN");

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    int writesOfASave = 0; // the most an uncut save made, measured
    int lastSaved = 2;
    for (int save = 0; save < kSaves; ++save) {
        const bool cut = save % kCutEvery == kCutEvery - 1 && writesOfASave > 0;
        const int cutAt = cut ? std::uniform_int_distribution<int>(1, writesOfASave)(random) : 0;
        const int delay = 3 + save % 5;
        auto disk = std::make_unique<TFaultDisk>(volume.Disk(), TFault::Cut, cutAt);
        const TFaultDisk& counted = *disk;
        int writes = 0;
        try {
            const TBootStore store = StoreOverDisk(volume, std::move(disk));
            store.SetOptionValues(std::vector<TProfileEntry>{{"BootDelay", std::to_string(delay)}});
            writes = counted.Writes();
        } catch (const EBootFileError& error) {
            FAIL() << "save " << save << " failed: " << error.Detail();
        }
        if (!cut) {
            writesOfASave = std::max(writesOfASave, writes);
            lastSaved = delay;
            continue;
        }
        // The next start, on the disk as the cut left it.
        const TBootStore store =
            StoreOverDisk(volume, std::make_unique<TFaultDisk>(volume.Disk(), TFault::Cut, 0));
        const int found = store.LoadBootOptions().BootDelay;
        ASSERT_TRUE(found == lastSaved || found == delay)
            << "save " << save << " cut at write " << cutAt << " left BootDelay " << found;
        lastSaved = found;
        ASSERT_EQ(volume.FsckProblems(), "")
            << "after the start that followed save " << save << ", cut at write " << cutAt;
    }
    EXPECT_EQ(volume.Get("FILLER.BIN"), filler);
    EXPECT_TRUE(volume.GuardsIntact());
    EXPECT_FALSE(volume.Disk().OutOfBounds());
}

} // namespace
} // namespace quorbin::test
