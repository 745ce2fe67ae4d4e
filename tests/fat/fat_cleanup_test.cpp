// The next start's repair of what killed saves left, the root's limits, and
// the promises that hold beside a save: a read-only disk is only read, long
// names stay consistent, a new entry carries the local time.
#include "fat_errors.h"
#include "fat_file_system.h"
#include "opened_volume.h"
#include "volume_surgery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

namespace quorbin::test {
namespace {

// Takes its own copy, so callers can pass temporaries and literal lists. Sorting both sides keeps
// the comparisons independent of the order of the root's slots.
std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

// A waiting file is one of these names behind a tilde. That is why ~OTHER.TXT survives the cleanup
// below: OTHER.TXT is not in the list.
const std::string_view kStoreNames[] = {"MSDOS.SYS", "MSDOS.BAK", "MSDOS.INI"};

TEST(FatCleanup, LeftoversOfKilledSavesAreRemovedOrPutInPlace) {
    // FAT12 keeps its root in a fixed area and FAT32 in a cluster chain, so the same repair runs
    // over both layouts. With one-sector clusters, 33792 KiB gives 67584 sectors, enough for the
    // 65525 clusters that FAT32 needs.
    for (int fatBits : {12, 32}) {
        SCOPED_TRACE(fatBits);
        TToolVolume volume(fatBits == 32 ? TVolumeFormat{32, 512, 1, 33792}
                                         : TVolumeFormat{12, 512, 1, 1024});
        volume.Put("KEEP.TXT", "kept");
        volume.Put("~OTHER.TXT", "not a waiting file of the store's");
        // The waiting system file (with long-name entries of its own) and
        // no system file: it takes the name.
        volume.Put("~Msdos.Sys", "[Options]\r\nBootGUI=1\r\n", "+r +h +s");
        // A waiting copy beside its file: it goes.
        volume.Put("MSDOS.BAK", "start copy");
        // 3000 bytes take six 512-byte clusters. Deleting the entry without freeing them would
        // show up as lost clusters in the fsck check below.
        volume.Put("~MSDOS.BAK", std::string(3000, 'w'));
        volume.Put("~QB1A2B3.TMP", std::string(1500, 't'));
        // The lower-case letters give this file long-name entries, which have to go together with
        // its short one.
        volume.Put("~Qb0F0f0.tmp", "temporary with a long name");
        // The volume is sound before the repair, so whatever fsck.fat reports later comes from the
        // repair itself.
        ASSERT_EQ(volume.FsckProblems(), "");

        std::unique_ptr<TFatFileSystem> files = OpenVolume(volume);
        ASSERT_TRUE(files);
        EXPECT_EQ(files->RemoveSaveLeftovers(kStoreNames, TFlush::Yes), std::error_code());
        EXPECT_GT(volume.Disk().Flushes(), 0) << "what was put right reaches the disk";
        // std::get throws if RootNames returned its other alternative, which fails the test
        // instead of comparing nothing.
        EXPECT_EQ(Sorted(std::get<std::vector<std::string>>(files->RootNames())),
                  Sorted({"KEEP.TXT", "~OTHER.TXT", "MSDOS.SYS", "MSDOS.BAK"}));
        EXPECT_EQ(volume.FsckProblems(), "") << "no lost clusters, no orphaned long names";
        EXPECT_EQ(volume.Get("MSDOS.SYS"), "[Options]\r\nBootGUI=1\r\n");
        // The file keeps the attributes it had under its waiting name: archive, system, hidden and
        // read-only.
        EXPECT_EQ(volume.AttributeLetters("MSDOS.SYS"), "ASHR");
        EXPECT_EQ(volume.Get("MSDOS.BAK"), "start copy");
        // The listing shows a file's long name where it has one, so MSDOS.SYS in capitals also
        // shows that the long name ~Msdos.Sys did not stay attached to the renamed entry.
        EXPECT_EQ(Sorted(volume.Listing()),
                  Sorted({"KEEP.TXT", "~OTHER.TXT", "MSDOS.SYS", "MSDOS.BAK"}));

        // Nothing left to do: nothing written, nothing flushed.
        const int writes = volume.Disk().Writes();
        // Both counters are read before the second call, because the first one has already raised
        // them.
        const int flushes = volume.Disk().Flushes();
        EXPECT_EQ(files->RemoveSaveLeftovers(kStoreNames, TFlush::Yes), std::error_code());
        EXPECT_EQ(volume.Disk().Writes(), writes);
        EXPECT_EQ(volume.Disk().Flushes(), flushes);
        EXPECT_TRUE(volume.GuardsIntact());
    }
}

TEST(FatCleanup, FatCopiesThatDifferWithoutANoteOfOursAreRefusedUnwritten) {
    TToolVolume volume({16, 512, 1, 4096});
    TVolumeSurgery surgery(volume, 16);
    volume.Put("MSDOS.SYS", std::string(2000, 'm'));
    // The second copy holds chains the first does not: a damaged first copy
    // looks the same, and copying it over the second would lose them.
    surgery.SetFatEntry(1000, 0xFFFF, 1);
    // A FAT16 sector holds 256 entries, so clusters 1000 and 3000 lie in different FAT sectors (3
    // and 11). The damage text is expected to name the lower one.
    surgery.SetFatEntry(3000, 0xFFFF, 1);
    // Taken after the surgery and before opening, so that a write made by opening would be caught
    // too.
    const std::string before = volume.Disk().Bytes();

    std::unique_ptr<TFatFileSystem> files = OpenVolume(volume);
    ASSERT_TRUE(files);
    EXPECT_EQ(files->RemoveSaveLeftovers(kStoreNames, TFlush::Yes),
              make_error_code(EFatError::VolumeNeedsDiskCheck));
    EXPECT_NE(files->Damage().find("FAT copies differ at cluster 1000"), std::string::npos)
        << files->Damage();
    const std::string_view piece = "x";
    // A save is refused with the same error as the cleanup, so a caller cannot get past the damage
    // by saving directly.
    EXPECT_EQ(files->Replace("MSDOS.SYS", {&piece, 1}, TFlush::Yes),
              make_error_code(EFatError::VolumeNeedsDiskCheck));
    // Comparing inside EXPECT_TRUE keeps a failure from printing two whole disk images.
    EXPECT_TRUE(volume.Disk().Bytes() == before) << "nothing is written to a refused volume";
}

TEST(FatCleanup, UnmirroredFat32CopiesAreLeftAlone) {
    TToolVolume volume({32, 512, 1, 33792});
    TVolumeSurgery surgery(volume, 32);
    volume.Put("MSDOS.SYS", std::string(2000, 'm'));
    // DOS uses only the second FAT; the first may differ.
    surgery.SetBoot(TBootField::ExtendedFlags, 2, 0x81);
    // This makes the copies differ, which the test above expects to be refused. Here the cleanup
    // must succeed, since the flags turn mirroring off.
    surgery.SetFatEntry(500, 0x0FFFFFFF, 0);
    const std::string first =
        volume.Disk().Bytes().substr(surgery.FatOffset(0), surgery.FatBytes());

    std::unique_ptr<TFatFileSystem> files = OpenVolume(volume);
    ASSERT_TRUE(files);
    EXPECT_EQ(files->RemoveSaveLeftovers(kStoreNames, TFlush::Yes), std::error_code());
    // The file grows from four clusters to ten, so the save has to write FAT entries, and they may
    // go to the second copy only.
    const std::string edited(5000, 'e');
    const std::string_view piece = edited;
    ASSERT_EQ(files->Replace("MSDOS.SYS", {&piece, 1}, TFlush::Yes), std::error_code());
    EXPECT_EQ(files->Read("MSDOS.SYS").Bytes, edited);
    EXPECT_EQ(volume.Disk().Bytes().substr(surgery.FatOffset(0), surgery.FatBytes()), first)
        << "the FAT that is not active must not be written";
}

TEST(FatCleanup, ReadOnlyDiskIsOnlyRead) {
    TToolVolume volume({12, 512, 1, 1024});
    volume.Put("MSDOS.SYS", "[Options]\r\n", "+r +h +s");
    volume.Disk().SetReadOnly(true);
    std::unique_ptr<TFatFileSystem> files = OpenVolume(volume);
    ASSERT_TRUE(files);
    EXPECT_EQ(files->Read("MSDOS.SYS").Bytes, "[Options]\r\n");
    EXPECT_EQ(files->Read("IO.SYS").Result, TReadResult::Missing);
    // 0x27 is read-only (0x01), hidden (0x02), system (0x04) and archive (0x20), the last set
    // although only the other three were asked for.
    EXPECT_EQ(std::get<std::uint32_t>(files->ReadAttributes("MSDOS.SYS")), 0x27u);
    EXPECT_EQ(std::get<std::vector<std::string>>(files->RootNames()),
              std::vector<std::string>{"MSDOS.SYS"});
    // With no leftovers there is nothing to write, so the cleanup succeeds even on a read-only
    // disk.
    EXPECT_EQ(files->RemoveSaveLeftovers(kStoreNames, TFlush::Yes), std::error_code());
    EXPECT_EQ(volume.Disk().Writes(), 0);
    // A write that the disk refuses is reported with the disk's reason.
    const std::string_view piece = "x";
    EXPECT_EQ(files->Replace("MSDOS.SYS", {&piece, 1}, TFlush::Yes),
              std::make_error_code(std::errc::read_only_file_system));
    // The failed save must not leave its new contents visible to later reads through the same
    // object.
    EXPECT_EQ(files->Read("MSDOS.SYS").Bytes, "[Options]\r\n");
}

// One root filled to its last slot and the outcome of adding a file. An empty New means that the
// save must succeed.
struct TRootLimit {
    const char* Name;
    TVolumeFormat Format;
    int Files;           // entries that fill the root
    std::error_code New; // what making one more file meets
};

// The fifth number of a format is the count of root entries. FAT32 has no such limit: its 32 files
// fill two clusters of 16 entries, so one more needs a third.
const TRootLimit kRootLimits[] = {
    {"Fat12RootFull",
     {12, 512, 1, 1024, 16},
     16,
     std::make_error_code(std::errc::no_space_on_device)},
    {"Fat16RootFull",
     {16, 512, 1, 4096, 32},
     32,
     std::make_error_code(std::errc::no_space_on_device)},
    // FAT32's root grows by a cluster of 16 entries.
    {"Fat32RootGrows", {32, 512, 1, 33792}, 32, {}},
};

class FatRootLimits : public testing::TestWithParam<TRootLimit> {};

TEST_P(FatRootLimits, NewFileInAFullRoot) {
    const TRootLimit& test = GetParam();
    TToolVolume volume(test.Format);
    std::vector<std::pair<std::string, std::string>> fill;
    // One slot is left for MSDOS.SYS, which brings the count to exactly test.Files.
    for (int i = 0; i < test.Files - 1; ++i)
        fill.push_back({"FILE" + std::to_string(100 + i) + ".TXT", "f"});
    volume.PutMany(fill);
    volume.Put("MSDOS.SYS", "old");
    std::unique_ptr<TFatFileSystem> files = OpenVolume(volume);
    ASSERT_TRUE(files);
    const std::string before = volume.Disk().Bytes();
    const std::string_view piece = "new";
    EXPECT_EQ(files->Replace("MSDOS.INI", {&piece, 1}, TFlush::Yes), test.New);
    // An error_code converts to true when it holds an error, so this branch covers the fixed
    // roots.
    if (test.New) {
        EXPECT_TRUE(volume.Disk().Bytes() == before) << "a refused save changes nothing";
    } else {
        EXPECT_EQ(volume.Get("MSDOS.INI"), "new");
        EXPECT_EQ(volume.Listing().size(), static_cast<std::size_t>(test.Files + 1));
    }
    // The file that is there is replaced in its own entry all the same.
    EXPECT_EQ(files->Replace("MSDOS.SYS", {&piece, 1}, TFlush::Yes), std::error_code());
    EXPECT_EQ(volume.Get("MSDOS.SYS"), "new");
    EXPECT_EQ(volume.FsckProblems(), "");
}

INSTANTIATE_TEST_SUITE_P(Roots, FatRootLimits, testing::ValuesIn(kRootLimits),
                         [](const testing::TestParamInfo<TRootLimit>& info) {
                             // The case name becomes part of the test's name, so it must be unique
                             // and hold only letters, digits and underscores.
                             return std::string(info.param.Name);
                         });

// Files with long names stand on both sides of the ones changed, so that removing too many or too
// few long-name entries damages a neighbour or leaves an orphan.
TEST(FatEntries, RemoveAndRenameTakeTheLongNamesAlong) {
    TToolVolume volume({16, 512, 1, 4096});
    volume.Put("Before Long.txt", "b");
    volume.Put("Msdos.Sys", "system");
    volume.Put("Waiting Copy.txt", "waiting");
    volume.Put("After Long.txt", "a");
    std::unique_ptr<TFatFileSystem> files = OpenVolume(volume);
    ASSERT_TRUE(files);
    EXPECT_EQ(files->Remove("MSDOS.SYS", TFlush::Yes), std::error_code());
    // The layer is given short names: "Waiting Copy.txt" is stored as WAITIN~1.TXT. The rename
    // works only because the removal before it freed MSDOS.SYS.
    EXPECT_EQ(files->Rename("WAITIN~1.TXT", "MSDOS.SYS", TFlush::Yes), std::error_code());
    // The target is the short name of "After Long.txt". A rename never replaces a file, and the
    // listing below shows both still there.
    EXPECT_EQ(files->Rename("MSDOS.SYS", "AFTERL~1.TXT", TFlush::Yes),
              std::make_error_code(std::errc::file_exists));
    EXPECT_EQ(files->Remove("NOSUCH.TXT", TFlush::Yes),
              std::make_error_code(std::errc::no_such_file_or_directory));
    EXPECT_EQ(volume.FsckProblems(), "") << "no orphaned long names, no lost clusters";
    EXPECT_EQ(Sorted(volume.Listing()), Sorted({"Before Long.txt", "MSDOS.SYS", "After Long.txt"}));
    EXPECT_EQ(volume.Get("MSDOS.SYS"), "waiting");
}

TEST(FatEntries, NewFileCarriesTheLocalTime) {
    TToolVolume volume({12, 512, 1, 1024});
    std::unique_ptr<TFatFileSystem> files = OpenVolume(volume);
    ASSERT_TRUE(files);
    const std::string_view piece = "x";
    ASSERT_EQ(files->Replace("MSDOS.SYS", {&piece, 1}, TFlush::Yes), std::error_code());
    const std::time_t now = std::time(nullptr);
    char today[16];
    // FAT stores local time without a zone, hence localtime and not gmtime. The format matches the
    // date as mdir prints it, and only the day is compared.
    std::strftime(today, sizeof today, "%Y-%m-%d", std::localtime(&now));
    const std::string listing = volume.MtoolsReading("mdir", {"::/MSDOS.SYS"});
    EXPECT_NE(listing.find(today), std::string::npos) << listing;
}

} // namespace
} // namespace quorbin::test
