// Damaged and hostile volumes, as a downloaded image may be: each is
// refused with a message that says what is wrong, and nothing is written.
#include "fat_errors.h"
#include "fat_file_system.h"
#include "volume_surgery.h"

#include <gtest/gtest.h>

#include <functional>

namespace quorbin::test {
namespace {

// Each row of the table takes the same path: mkfs.fat and mtools make a sound volume with three
// files, the row's edit damages it in memory, and the FAT layer is then opened on it. A row with a
// refusal text ends at Open; the others go on to the check, a save, a removal, a read and the
// clearing of leftovers, each held against the row's columns. Both paths meet again at the end,
// where the disk must show no writes and the same bytes as just after the damage.
constexpr std::string_view kSystem = "MSDOS   SYS";
// Directory form, eight characters of name and three of extension padded with spaces, so both
// constants are 11 bytes long and one can overwrite the other in place.
constexpr std::string_view kCommand = "COMMAND COM";

// One row: the damage and what each later call must answer. When OpenRefusal is set, the columns
// after it are not looked at.
struct THostileCase {
    const char* Name;
    int FatBits;
    // Runs after the three files are in place, so it may look up their chains and entries.
    std::function<void(TVolumeSurgery&)> Damage;
    // A part of Open's refusal; empty when the volume opens.
    std::string OpenRefusal;
    // What a save or a removal of the system file meets.
    std::error_code SaveError;
    // A part of what the check of the whole volume says is damaged.
    std::string CheckDamage;
    // What reading the system file meets; none when it can be read.
    std::error_code ReadError;
};

const std::error_code kNeedsCheck = make_error_code(EFatError::VolumeNeedsDiskCheck);

// The system file fills three clusters, so its chain has indexes 0 to 2, and ChainLoops points the
// second back at the first. 0xF000 is cluster 61440, while the 4096 KB volume has only 8192
// sectors of one cluster each. Start cluster 1 is outside because data clusters count from 2.
// EndMarkFree and CrossLinked still read, since the file's own clusters up to its size are intact,
// yet saving is refused. NameTwice passes the check with no damage, but every call that looks the
// name up fails.
const THostileCase kCases[] = {
    {"ChainLoops", 16,
     [](TVolumeSurgery& s) { s.SetFatEntry(s.Chain(kSystem)[1], s.Chain(kSystem)[0]); }, "",
     kNeedsCheck, "the FAT chain of \\MSDOS.SYS loops", make_error_code(EFatError::ChainLoops)},
    {"ChainLeavesVolume", 16, [](TVolumeSurgery& s) { s.SetFatEntry(s.Chain(kSystem)[0], 0xF000); },
     "", kNeedsCheck, "the FAT chain of \\MSDOS.SYS points outside the volume",
     make_error_code(EFatError::ChainLeavesVolume)},
    {"StartOutsideVolume", 12, [](TVolumeSurgery& s) { s.SetStartCluster(kSystem, 1); }, "",
     kNeedsCheck, "the FAT chain of \\MSDOS.SYS points outside the volume",
     make_error_code(EFatError::ChainLeavesVolume)},
    {"ChainReachesFreeCluster", 12,
     [](TVolumeSurgery& s) { s.SetFatEntry(s.Chain(kSystem)[0], 0); }, "", kNeedsCheck,
     "the FAT chain of \\MSDOS.SYS runs into a free cluster",
     make_error_code(EFatError::ChainReachesFreeCluster)},
    // The last cluster's entry free instead of an end mark: the size is
    // reached, but the chain is broken all the same.
    {"EndMarkFree",
     16,
     [](TVolumeSurgery& s) { s.SetFatEntry(s.Chain(kSystem).back(), 0); },
     "",
     kNeedsCheck,
     "the FAT chain of \\MSDOS.SYS runs into a free cluster",
     {}},
    {"ChainEndsEarly", 32,
     [](TVolumeSurgery& s) { s.SetFatEntry(s.Chain(kSystem)[0], 0x0FFFFFFF); }, "", kNeedsCheck,
     "the FAT chain of \\MSDOS.SYS ends before its size is reached",
     make_error_code(EFatError::ChainEndsEarly)},
    // Another file's chain runs into the system file's second cluster:
    // freeing the system file's clusters would damage it.
    {"CrossLinked",
     16,
     [](TVolumeSurgery& s) { s.SetFatEntry(s.Chain(kCommand)[0], s.Chain(kSystem)[1]); },
     "",
     kNeedsCheck,
     "share cluster",
     {}},
    {"NameTwice", 12,
     [](TVolumeSurgery& s) {
         std::string& bytes = s.Volume().Disk().Bytes();
         // Only the name changes; the entry keeps its own start cluster and size, so two entries
         // now claim MSDOS.SYS with different contents. Equal lengths keep all later bytes where
         // they were.
         bytes.replace(s.EntryOffset(kCommand), kSystem.size(), kSystem);
     },
     "", make_error_code(EFatError::DuplicateName), "", make_error_code(EFatError::DuplicateName)},
    {"RootChainLoops", 32,
     [](TVolumeSurgery& s) {
         const std::uint32_t root = s.Boot(TBootField::RootCluster, 4);
         // A cluster that names itself as its successor is the shortest loop there is.
         s.SetFatEntry(root, root);
     },
     "", kNeedsCheck, "the FAT chain of the root folder loops",
     make_error_code(EFatError::RootChainLoops)},
    {"SectorSizeNotPowerOfTwo",
     16,
     [](TVolumeSurgery& s) { s.SetBoot(TBootField::BytesPerSector, 2, 1000); },
     "its sectors are of 1000 bytes",
     {},
     "",
     {}},
    {"ClusterNotPowerOfTwo",
     12,
     [](TVolumeSurgery& s) { s.SetBoot(TBootField::SectorsPerCluster, 1, 3); },
     "its clusters are of 3 sectors",
     {},
     "",
     {}},
    {"NoReservedSectors",
     16,
     [](TVolumeSurgery& s) { s.SetBoot(TBootField::ReservedSectors, 2, 0); },
     "no reserved sectors",
     {},
     "",
     {}},
    {"NoFat",
     12,
     [](TVolumeSurgery& s) { s.SetBoot(TBootField::FatCount, 1, 0); },
     "0 FATs",
     {},
     "",
     {}},
    {"FatTooSmall",
     16,
     [](TVolumeSurgery& s) { s.SetBoot(TBootField::FatSectors16, 2, 1); },
     "too small",
     {},
     "",
     {}},
    {"LargerThanDisk",
     16,
     [](TVolumeSurgery& s) {
         // 200 sectors more than the volume: past the guard bytes after it.
         s.SetBoot(TBootField::TotalSectors16, 2, s.Boot(TBootField::TotalSectors16, 2) + 200);
     },
     "past the end of the disk",
     {},
     "",
     {}},
    {"NoSignature",
     12,
     [](TVolumeSurgery& s) { s.SetBoot(TBootField::Signature, 2, 0); },
     "no FAT boot sector",
     {},
     "",
     {}},
    {"Fat32RootClusterOutside",
     32,
     [](TVolumeSurgery& s) { s.SetBoot(TBootField::RootCluster, 4, 0); },
     "root directory's cluster 0",
     {},
     "",
     {}},
    {"Fat32WithFat16Fields",
     32,
     [](TVolumeSurgery& s) { s.SetBoot(TBootField::FatSectors16, 2, 9); },
     "fields are those of FAT12/16",
     {},
     "",
     {}},
};

// The FAT type follows from the cluster count, so the sizes must suit it: with 512-byte clusters,
// 33792 KB gives 67584 sectors, enough for FAT32's minimum of 65525 clusters.
TVolumeFormat FormatFor(int fatBits) {
    if (fatBits == 32)
        return {32, 512, 1, 33792};
    // 8192 sectors fall in FAT16's range and 2048 stay below its minimum of 4085 clusters. The
    // unsigned suffixes avoid a narrowing error inside the braces.
    return {fatBits, 512, 1, fatBits == 16 ? 4096u : 1024u};
}

class FatHostile : public testing::TestWithParam<THostileCase> {};

TEST_P(FatHostile, RefusedWithAMessageAndNothingWritten) {
    const THostileCase& test = GetParam();
    TToolVolume volume(FormatFor(test.FatBits));
    TVolumeSurgery surgery(volume, test.FatBits);
    const std::size_t cluster = surgery.ClusterBytes();
    volume.Put("IO.SYS", std::string(cluster * 2, 'i'));
    // With 512-byte clusters this is 1527 bytes: three clusters, the last one not full.
    volume.Put("MSDOS.SYS", std::string(cluster * 3 - 9, 'm'), "+r +h +s");
    volume.Put("COMMAND.COM", std::string(cluster + 3, 'c'));
    // Comes after the last mtools call, which needs a sound volume.
    test.Damage(surgery);
    // Taken after the damage, so that only changes made by the FAT layer show up in the comparison
    // below.
    const std::string damaged = volume.Disk().Bytes();
    volume.Disk().SetReadOnly(true);

    auto opened = TFatFileSystem::Open(volume.Disk(), volume.Offset(), "partition 1 of 'x.img'");
    if (!test.OpenRefusal.empty()) {
        const std::string* refusal = std::get_if<std::string>(&opened);
        ASSERT_TRUE(refusal) << "the volume should be refused";
        EXPECT_NE(refusal->find("partition 1 of 'x.img'"), std::string::npos) << *refusal;
        EXPECT_NE(refusal->find(test.OpenRefusal), std::string::npos) << *refusal;
        EXPECT_EQ(refusal->find('\n'), std::string::npos) << "one line";
    } else {
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<TFatFileSystem>>(opened))
            << std::get<std::string>(opened);
        TFatFileSystem& files = *std::get<std::unique_ptr<TFatFileSystem>>(opened);
        const std::string bytes = "[Options]\r\n";
        const std::string_view piece = bytes;
        std::string damage;
        // The returned code tells whether the check could run; what it found goes into the string,
        // so a damaged volume still gives success here.
        ASSERT_EQ(files.Check(damage), std::error_code());
        if (test.CheckDamage.empty())
            EXPECT_EQ(damage, "");
        else
            EXPECT_NE(damage.find(test.CheckDamage), std::string::npos) << damage;
        EXPECT_EQ(files.Replace("MSDOS.SYS", {&piece, 1}, TFlush::Yes), test.SaveError);
        EXPECT_EQ(files.Remove("MSDOS.SYS", TFlush::Yes), test.SaveError);
        // A default error code belongs to another category, so a row that opens but names no
        // SaveError fails here.
        EXPECT_EQ(test.SaveError.category(), FatErrorCategory());
        EXPECT_FALSE(test.SaveError.message().empty());
        const TFileRead read = files.Read("MSDOS.SYS");
        if (test.ReadError) {
            EXPECT_EQ(read.Result, TReadResult::Failed);
            EXPECT_EQ(read.Error, test.ReadError);
        } else {
            EXPECT_EQ(read.Result, TReadResult::Read);
        }
        // The result is dropped on purpose: whatever it answers, the checks below demand that it
        // wrote nothing.
        const std::string_view names[] = {"MSDOS.SYS", "IO.SYS"};
        (void)files.RemoveSaveLeftovers(names, TFlush::Yes);
    }
    EXPECT_EQ(volume.Disk().Writes(), 0) << "a damaged volume must not be written";
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both volumes, megabytes each, on a
    // mismatch.
    EXPECT_TRUE(volume.Disk().Bytes() == damaged);
    EXPECT_FALSE(volume.Disk().OutOfBounds());
}

INSTANTIATE_TEST_SUITE_P(Volumes, FatHostile, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<THostileCase>& info) {
                             return std::string(info.param.Name);
                         });

} // namespace
} // namespace quorbin::test
