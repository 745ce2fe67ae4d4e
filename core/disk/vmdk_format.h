// The on-disk structures of a VMDK's sparse extent: the header "KDMV" in
// its first sector, the grain directory and grain tables (arrays of sector
// numbers), and the markers of a streamOptimized extent. All numbers are
// little-endian; they are read and written here only.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace quorbin {

inline constexpr std::uint64_t kVmdkSectorBytes = 512;
inline constexpr std::uint32_t kVmdkMagic = 0x564D444Bu; // "KDMV" on disk
inline constexpr std::size_t kVmdkHeaderSize = 512;
inline constexpr std::size_t kVmdkEntrySize = 4; // a directory or table entry
// The only table length every tool writes and reads.
inline constexpr std::uint32_t kVmdkEntriesPerTable = 512;

// Flags of the header.
inline constexpr std::uint32_t kVmdkValidNewlineTest = 1u << 0;
inline constexpr std::uint32_t kVmdkRedundantTables = 1u << 1;
inline constexpr std::uint32_t kVmdkZeroedGrainEntries = 1u << 2;
inline constexpr std::uint32_t kVmdkCompressedGrains = 1u << 16;
inline constexpr std::uint32_t kVmdkHasMarkers = 1u << 17;
// Bits 3..15 would be required features this program does not know; those
// from 16 on may be ignored by a reader, the two above aside.
inline constexpr std::uint32_t kVmdkUnknownRequiredFlags = 0xFFF8u;

inline constexpr std::uint16_t kVmdkNoCompression = 0;
inline constexpr std::uint16_t kVmdkDeflate = 1;
// The directory offset of a streamOptimized extent whose directory follows
// its grains: the footer at the end of the file has the real one.
inline constexpr std::uint64_t kVmdkDirectoryAtEnd = ~std::uint64_t{0};

// Grain table entries with a meaning of their own.
inline constexpr std::uint32_t kVmdkGrainUnallocated = 0;
inline constexpr std::uint32_t kVmdkGrainZeroed = 1; // with kVmdkZeroedGrainEntries

struct TVmdkHeader {
    std::uint32_t Magic = 0;
    std::uint32_t Version = 0; // 1, 2 (zeroed grains) or 3 (streamOptimized, also 1)
    std::uint32_t Flags = 0;
    std::uint64_t Capacity = 0;         // sectors of the extent
    std::uint64_t GrainSize = 0;        // sectors per grain
    std::uint64_t DescriptorOffset = 0; // sector of the embedded descriptor, or 0
    std::uint64_t DescriptorSize = 0;   // its room, in sectors
    std::uint32_t EntriesPerTable = 0;
    std::uint64_t RedundantDirectoryOffset = 0; // sector
    std::uint64_t DirectoryOffset = 0;          // sector
    std::uint64_t Overhead = 0;                 // sectors before the first grain
    std::uint8_t UncleanShutdown = 0;
    // "\n", " ", "\r", "\n": a file that went through a text-mode transfer
    // has them changed.
    std::array<char, 4> NewlineTest{};
    std::uint16_t CompressAlgorithm = 0;
};

TVmdkHeader ReadVmdkHeader(std::span<const char, kVmdkHeaderSize> bytes);
// The bytes of a header, every field as given, the rest zeros.
std::array<char, kVmdkHeaderSize> WriteVmdkHeader(const TVmdkHeader& header);

std::uint32_t ReadVmdkEntry(std::span<const char, kVmdkEntrySize> bytes);
std::array<char, kVmdkEntrySize> WriteVmdkEntry(std::uint32_t sector);

// The marker in front of each piece of a streamOptimized extent: a grain's
// disk sector and compressed length, or (length 0) the kind of metadata
// that follows in the next sector.
inline constexpr std::size_t kVmdkMarkerSize = 12;
inline constexpr std::uint32_t kVmdkMarkerEndOfStream = 0;
inline constexpr std::uint32_t kVmdkMarkerTable = 1;
inline constexpr std::uint32_t kVmdkMarkerDirectory = 2;
inline constexpr std::uint32_t kVmdkMarkerFooter = 3;
struct TVmdkMarker {
    std::uint64_t Value = 0; // a grain's first disk sector, or the metadata's sectors
    std::uint32_t Size = 0;  // a grain's compressed bytes; 0 for metadata
    std::uint32_t Type = 0;  // of metadata
};
TVmdkMarker ReadVmdkMarker(std::span<const char, kVmdkMarkerSize + 4> bytes);

} // namespace quorbin
