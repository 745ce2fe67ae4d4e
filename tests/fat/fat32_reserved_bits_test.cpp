// FAT32's entries keep four reserved bits at their top, which DOS leaves
// as they are. Every write of an entry (a chain made, a root grown, a
// chain freed) keeps them: on the entries it changes and on their
// neighbours in the same sectors, in every copy. Read with the test's own
// offsets (volume_surgery), apart from the layer.
#include "fat_file_system.h"
#include "opened_volume.h"
#include "volume_surgery.h"

#include <gtest/gtest.h>

#include <set>

namespace quorbin::test {
namespace {

constexpr std::uint32_t kValueBits = 0x0FFFFFFF;
// The first FAT sectors, whose every entry gets reserved bits.
constexpr std::uint32_t kMarkedSectors = 3;
constexpr std::uint32_t kEntriesPerSector = 512 / 4;

struct TReservedBitsCase {
    const char* Name;
    int RootFiles; // beside the system file; a 512-byte cluster holds 16 entries
};

const TReservedBitsCase kCases[] = {
    {"ChainsMadeAndFreed", 2},
    // The new copy's entry needs a second root cluster, linked to the first.
    {"RootGrows", 15},
};

// A reserved pattern that differs from one entry to the next, never zero.
std::uint32_t ReservedBits(std::uint32_t cluster) {
    return ((cluster * 7) % 15 + 1) << 28;
}

class Fat32ReservedBits : public testing::TestWithParam<TReservedBitsCase> {};

TEST_P(Fat32ReservedBits, KeptByEveryWriteOfAnEntry) {
    const TReservedBitsCase& test = GetParam();
    TToolVolume volume({32, 512, 1, 33792});
    TVolumeSurgery surgery(volume, 32);
    std::vector<std::pair<std::string, std::string>> files;
    for (int i = 0; i < test.RootFiles; ++i)
        files.push_back({"FILE" + std::to_string(100 + i) + ".TXT", std::string(700, 'f')});
    volume.PutMany(files);
    volume.Put("MSDOS.SYS", "[Options]\r\n" + std::string(1700, ';'), "+r +h +s");
    volume.Put("AFTER.TXT", std::string(900, 'a'));
    const std::vector<std::uint32_t> oldChain = surgery.Chain("MSDOS   SYS");

    const std::uint32_t first = 2;
    const std::uint32_t end = kMarkedSectors * kEntriesPerSector;
    const int copies = static_cast<int>(surgery.Boot(TBootField::FatCount, 1));
    std::vector<std::vector<std::uint32_t>> before(static_cast<std::size_t>(copies));
    for (int copy = 0; copy < copies; ++copy)
        for (std::uint32_t cluster = first; cluster < end; ++cluster) {
            const std::uint32_t raw =
                ReservedBits(cluster) | (surgery.Fat32RawEntry(cluster, copy) & kValueBits);
            surgery.SetFat32RawEntry(cluster, raw, copy);
            before[static_cast<std::size_t>(copy)].push_back(raw);
        }

    std::unique_ptr<TFatFileSystem> system = OpenVolume(volume);
    ASSERT_TRUE(system);
    const std::string edited = "[Options]\r\nBootGUI=0\r\n" + std::string(2900, ';');
    const std::string copyText = "[Options]\r\n" + std::string(600, ';');
    const std::string_view editedPiece = edited;
    const std::string_view copyPiece = copyText;
    ASSERT_EQ(system->Replace("MSDOS.SYS", {&editedPiece, 1}, TFlush::Yes), std::error_code());
    ASSERT_EQ(system->Replace("MSDOS.INI", {&copyPiece, 1}, TFlush::Yes), std::error_code());
    const std::vector<std::uint32_t> iniChain = surgery.Chain("MSDOS   INI");
    ASSERT_EQ(system->Remove("AFTER.TXT", TFlush::Yes), std::error_code());
    const std::string_view storeNames[] = {"MSDOS.SYS"};
    ASSERT_EQ(system->RemoveSaveLeftovers(storeNames, TFlush::Yes), std::error_code());
    EXPECT_EQ(system->Read("MSDOS.SYS").Bytes, edited);
    EXPECT_EQ(system->Read("MSDOS.INI").Bytes, copyText);

    // The entries the saves were meant to change: the chains made and
    // freed, the root's grown end, and whatever else differs in value.
    std::set<std::uint32_t> changed(oldChain.begin(), oldChain.end());
    const std::vector<std::uint32_t> newChain = surgery.Chain("MSDOS   SYS");
    changed.insert(newChain.begin(), newChain.end());
    changed.insert(iniChain.begin(), iniChain.end());
    for (std::uint32_t cluster = first; cluster < end; ++cluster)
        if ((before[0][cluster - first] ^ surgery.Fat32RawEntry(cluster)) & kValueBits)
            changed.insert(cluster);
    ASSERT_LT(*changed.rbegin(), end) << "the saves wrote past the marked sectors";
    ASSERT_GT(changed.size(), oldChain.size());

    for (int copy = 0; copy < copies; ++copy) {
        SCOPED_TRACE(testing::Message() << "FAT copy " << copy + 1);
        for (std::uint32_t cluster = first; cluster < end; ++cluster) {
            const std::uint32_t was = before[static_cast<std::size_t>(copy)][cluster - first];
            const std::uint32_t is = surgery.Fat32RawEntry(cluster, copy);
            EXPECT_EQ(is & ~kValueBits, was & ~kValueBits)
                << "the reserved bits of cluster " << cluster
                << (changed.count(cluster) ? ", whose entry changed" : ", left alone");
        }
    }
    EXPECT_TRUE(volume.GuardsIntact());
}

INSTANTIATE_TEST_SUITE_P(Saves, Fat32ReservedBits, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<TReservedBitsCase>& info) {
                             return std::string(info.param.Name);
                         });

} // namespace
} // namespace quorbin::test
