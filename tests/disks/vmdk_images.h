// monolithicSparse VMDK files made by hand for the tests, field by field as
// the format lays them out, with the tests' own little-endian writer: the
// disk code is checked against these, and these against QEMU's tools.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quorbin::test {

// Field offsets of the sparse extent header, from the file's start.
inline constexpr std::size_t kVmdkVersionField = 4;
inline constexpr std::size_t kVmdkFlagsField = 8;
inline constexpr std::size_t kVmdkCapacityField = 12;
inline constexpr std::size_t kVmdkGrainSizeField = 20;
inline constexpr std::size_t kVmdkDescriptorOffsetField = 28;
inline constexpr std::size_t kVmdkDescriptorSizeField = 36;
inline constexpr std::size_t kVmdkEntriesPerTableField = 44;
inline constexpr std::size_t kVmdkRedundantDirectoryField = 48;
inline constexpr std::size_t kVmdkDirectoryField = 56;
inline constexpr std::size_t kVmdkOverheadField = 64;
inline constexpr std::size_t kVmdkCompressionField = 77;

struct TSparseVmdk {
    std::uint64_t Sectors = 0; // capacity
    std::uint32_t GrainSectors = 8;
    bool Redundant = true; // a redundant directory and tables
    bool Zeroed = false;   // entries of 1 mean zeros
    bool Tables = false;   // every grain table in place; else none yet
    std::string ParentCid = "ffffffff";
    std::string ParentHint; // none when empty
};

inline TSparseVmdk SparseLayout(std::uint64_t sectors, std::uint32_t grainSectors, bool redundant,
                                bool zeroed, bool tables) {
    TSparseVmdk layout;
    layout.Sectors = sectors;
    layout.GrainSectors = grainSectors;
    layout.Redundant = redundant;
    layout.Zeroed = zeroed;
    layout.Tables = tables;
    return layout;
}

// The file, its descriptor embedded at sector 1 in 20 sectors; directory
// and tables behind it, the redundant ones first, as QEMU lays them out.
std::string SparseVmdkFile(const TSparseVmdk& layout);
// Where they lie, in sectors.
inline constexpr std::uint64_t kVmdkDescriptorAt = 1;
inline constexpr std::uint64_t kVmdkDescriptorSectors = 20;
std::uint64_t RedundantDirectoryAt(const TSparseVmdk& layout);
std::uint64_t DirectoryAt(const TSparseVmdk& layout);
// The CID the descriptor gives.
inline constexpr const char* kVmdkTestCid = "1a2b3c4d";

// A streamOptimized VMDK of `sectors` sectors in grains of `grainSectors`,
// the grains `grains` gives (index, bytes) each behind its marker as a zlib
// stream of stored blocks; its directory and table in front of the grains,
// or behind them with a footer at the end, as VMware writes them.
std::string StreamVmdkFile(std::uint64_t sectors, std::uint32_t grainSectors,
                           const std::vector<std::pair<std::uint64_t, std::string>>& grains,
                           bool directoryAtEnd);
// A zlib stream of the bytes in stored blocks (no compression).
std::string StoredZlib(const std::string& bytes);

// The grain table entries of a sparse VMDK file, main or redundant, in
// disk order (0 for those without a table).
std::string GrainEntriesOf(const std::string& file, bool redundant);

} // namespace quorbin::test
