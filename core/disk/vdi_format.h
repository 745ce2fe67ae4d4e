// The on-disk structures of a VirtualBox disk image (VDI): the header at
// the start of the file and the entries of the block map that follows it.
// All numbers are little-endian on disk; they are read and written here
// only.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace quorbin {

inline constexpr std::uint32_t kVdiSignature = 0xBEDA107Fu;
// Major version in the high half, minor in the low: 1.1, the only one
// VirtualBox and QEMU have written for years.
inline constexpr std::uint32_t kVdiVersion = 0x00010001u;
// The text, the signature and the version, in front of the header proper
// (whose length HeaderSize gives, counted from here).
inline constexpr std::size_t kVdiPreHeaderSize = 72;
// Every field this program reads, from the file's start: the pre-header
// and the header of version 1.1 up to the parent's UUID.
inline constexpr std::size_t kVdiHeaderSize = 456;
inline constexpr std::uint32_t kVdiBlockFree = 0xFFFFFFFFu; // reads as zeros
inline constexpr std::uint32_t kVdiBlockZero = 0xFFFFFFFEu; // reads as zeros too
inline constexpr std::size_t kVdiMapEntrySize = 4;

enum class TVdiImageType : std::uint32_t { Dynamic = 1, Fixed = 2, Undo = 3, Differencing = 4 };

struct TVdiHeader {
    std::array<char, 64> Text{}; // "<<< Oracle VM VirtualBox Disk Image >>>\n", or QEMU's
    std::uint32_t Signature = 0;
    std::uint32_t Version = 0;
    std::uint32_t HeaderSize = 0; // bytes of header behind the pre-header
    std::uint32_t ImageType = 0;
    std::uint32_t Flags = 0;
    std::array<char, 256> Comment{};
    std::uint32_t BlockMapOffset = 0; // from the file's start
    std::uint32_t DataOffset = 0;     // the first block of the data area
    // The legacy geometry, kept as found.
    std::uint32_t Cylinders = 0;
    std::uint32_t Heads = 0;
    std::uint32_t Sectors = 0;
    std::uint32_t SectorSize = 0;
    std::uint32_t Unused = 0;
    std::uint64_t DiskSize = 0;        // the disk's length in bytes
    std::uint32_t BlockSize = 0;       // bytes of disk per block
    std::uint32_t BlockExtra = 0;      // bytes in front of each block's data
    std::uint32_t BlocksInImage = 0;   // entries in the block map
    std::uint32_t BlocksAllocated = 0; // blocks in the data area
    std::array<char, 16> ImageUuid{};
    std::array<char, 16> LastModifyUuid{};
    std::array<char, 16> LinkUuid{}; // a differencing image's parent
    std::array<char, 16> ParentModifyUuid{};
};

// The fields of a header; the bytes must be its first kVdiHeaderSize.
TVdiHeader ReadVdiHeader(std::span<const char, kVdiHeaderSize> bytes);
// The bytes of a header, every field as given.
std::array<char, kVdiHeaderSize> WriteVdiHeader(const TVdiHeader& header);

// A block map entry: the block's index in the data area, or one of the two
// marks above.
std::uint32_t ReadVdiMapEntry(std::span<const char, kVdiMapEntrySize> bytes);
std::array<char, kVdiMapEntrySize> WriteVdiMapEntry(std::uint32_t index);

} // namespace quorbin
