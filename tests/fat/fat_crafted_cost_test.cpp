// Crafted volumes whose roots hold thousands of entries made to cost work:
// chains that loop on themselves, or leftovers named like the store's
// temporary files. Each image is refused, or opened and its leftovers
// removed, in time that grows with its size, not faster: within a second.
#include "volume_store.h"
#include "volume_surgery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ostream>

namespace quorbin::test {
namespace {

using std::chrono::milliseconds;

// A second in an optimised build; the sanitizers and a build without
// optimisation make the same work several times slower.
constexpr milliseconds kLimit {
#if defined(__SANITIZE_ADDRESS__)
    8000
#elif !defined(__OPTIMIZE__)
    3000
#else
    1000
#endif
};

enum class TCrafted {
    LoopingChains, // each entry's one cluster leads back to itself
    Leftovers,     // each entry a temporary file of the store's, "~QB01234.TMP"
};

struct TCostCase {
    const char* Name;
    TVolumeFormat Format;
    TCrafted Crafted;
    std::uint32_t Entries;
    friend void PrintTo(const TCostCase& c, std::ostream* out) { *out << c.Name; }
};

const TCostCase kCases[] = {
    // FAT32's root grows as far as a folder may: 10000 entries in 625 clusters.
    {"Fat32LoopingChains", {32, 512, 1, 33792}, TCrafted::LoopingChains, 10000},
    // FAT16's fixed root, made as large as such a root is made, on 60000 clusters.
    {"Fat16LoopingChains", {16, 512, 1, 30720, 8192}, TCrafted::LoopingChains, 8000},
    {"Fat32Leftovers", {32, 512, 1, 33792}, TCrafted::Leftovers, 4000},
    {"Fat16Leftovers", {16, 512, 1, 30720, 8192}, TCrafted::Leftovers, 4000},
};

std::string EntryName(TCrafted crafted, std::uint32_t i) {
    // Room for any number, though the cases stay within the 11 bytes of a
    // stored name, so that GCC sees no truncation.
    char name[32];
    if (crafted == TCrafted::Leftovers)
        std::snprintf(name, sizeof name, "~QB%05XTMP", i);
    else
        std::snprintf(name, sizeof name, "L%07uTXT", i);
    return name;
}

// The system file in the root's first slot, then the crafted entries, each
// in a cluster of its own.
void Craft(TToolVolume& volume, TVolumeSurgery& surgery, const TCostCase& test) {
    volume.Put("MSDOS.SYS", Windows98SystemFile(), "+r +h +s");
    const std::uint32_t entryBytes = 32;
    const std::uint32_t slots = test.Entries + 1;
    if (test.Format.FatBits == 32)
        surgery.GrowRoot((slots * entryBytes + surgery.ClusterBytes() - 1) /
                         surgery.ClusterBytes());
    const std::vector<std::uint32_t> clusters = surgery.FreeClusterList(test.Entries);
    const std::vector<std::uint64_t> rootSlots = surgery.RootSlots();
    ASSERT_EQ(clusters.size(), test.Entries);
    ASSERT_GE(rootSlots.size(), slots);
    ASSERT_EQ(surgery.PathEntryOffset("MSDOS.SYS"), rootSlots[0]);
    for (std::uint32_t i = 0; i < test.Entries; ++i) {
        const bool loops = test.Crafted == TCrafted::LoopingChains;
        // A looping entry claims two clusters, so that reading it follows the loop.
        surgery.WriteEntry(rootSlots[1 + i], EntryName(test.Crafted, i), 0x20, clusters[i],
                           loops ? 2 * surgery.ClusterBytes() : 100);
        surgery.SetFatEntry(clusters[i], loops ? clusters[i] : surgery.EndMark());
    }
    const std::string last = EntryName(test.Crafted, test.Entries - 1);
    ASSERT_NE(surgery.PathEntryOffset(last.substr(0, 8) + "." + last.substr(8)), 0u);
}

class FatCraftedCost : public testing::TestWithParam<TCostCase> {};

TEST_P(FatCraftedCost, RefusedOrOpenedWithinASecond) {
    const TCostCase& test = GetParam();
    TToolVolume volume(test.Format);
    TVolumeSurgery surgery(volume, test.Format.FatBits);
    Craft(volume, surgery, test);
    if (HasFatalFailure())
        return;
    TVolumeImageFile image(volume);

    // A save's start: refused, or opened and what killed saves left removed.
    const auto start = std::chrono::steady_clock::now();
    {
        auto opened = image.OpenStore(TImageAccess::ReadWrite);
        if (TBootStore* store = std::get_if<TBootStore>(&opened))
            (void)store->Load();
        if (test.Crafted == TCrafted::LoopingChains) {
            const std::string* refusal = std::get_if<std::string>(&opened);
            EXPECT_TRUE(refusal && refusal->find("is damaged") != std::string::npos)
                << "looping chains are damage: the volume is refused";
        } else {
            EXPECT_TRUE(std::holds_alternative<TBootStore>(opened))
                << std::get<std::string>(opened);
        }
    }
    const auto started = std::chrono::steady_clock::now() - start;
    EXPECT_LT(started, kLimit) << "the start took "
                               << std::chrono::duration_cast<milliseconds>(started).count()
                               << " ms";

    // --show reads only; it may open the volume or refuse it, but soon.
    const auto show = std::chrono::steady_clock::now();
    {
        auto opened = image.OpenStore(TImageAccess::Read);
        if (TBootStore* store = std::get_if<TBootStore>(&opened)) {
            EXPECT_NO_THROW((void)store->ReadOptions());
        }
    }
    const auto shown = std::chrono::steady_clock::now() - show;
    EXPECT_LT(shown, kLimit) << "--show took "
                             << std::chrono::duration_cast<milliseconds>(shown).count() << " ms";

    if (test.Crafted == TCrafted::Leftovers) {
        image.ReadBack();
        std::vector<std::string> names = volume.Listing();
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"MSDOS.BAK", "MSDOS.SYS"}))
            << "every leftover removed";
        EXPECT_EQ(volume.FsckProblems(), "") << "their clusters freed, the free count right";
        EXPECT_EQ(volume.Get("MSDOS.SYS"), Windows98SystemFile());
    }
}

INSTANTIATE_TEST_SUITE_P(Volumes, FatCraftedCost, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<TCostCase>& info) {
                             return std::string(info.param.Name);
                         });

} // namespace
} // namespace quorbin::test
