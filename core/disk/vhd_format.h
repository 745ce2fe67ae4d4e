// The on-disk structures of a Virtual PC disk (VHD): the footer at the end
// of the file (and its copy at the start of a dynamic one), the dynamic
// header, the block allocation table's entries and the sector bitmaps. All
// numbers are big-endian on disk; they are read and written here only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorbin {

inline constexpr std::size_t kVhdFooterSize = 512;
inline constexpr std::size_t kVhdDynamicHeaderSize = 1024;
inline constexpr std::size_t kVhdSectorSize = 512;
inline constexpr std::uint32_t kVhdUnallocatedBlock = 0xFFFFFFFFu;
inline constexpr std::uint64_t kVhdNoDataOffset = 0xFFFFFFFFFFFFFFFFull;
inline constexpr std::uint32_t kVhdVersion = 0x00010000u;

enum class TVhdDiskType : std::uint32_t { Fixed = 2, Dynamic = 3, Differencing = 4 };

struct TVhdFooter {
    std::array<char, 8> Cookie{}; // "conectix"
    std::uint32_t Features = 0;
    std::uint32_t FormatVersion = 0;
    std::uint64_t DataOffset = 0; // the dynamic header; kVhdNoDataOffset for a fixed disk
    std::uint32_t TimeStamp = 0;
    std::array<char, 4> CreatorApplication{};
    std::uint32_t CreatorVersion = 0;
    std::uint32_t CreatorHostOs = 0;
    std::uint64_t OriginalSize = 0;
    std::uint64_t CurrentSize = 0; // the disk's length in bytes
    std::uint32_t DiskGeometry = 0;
    std::uint32_t DiskType = 0;
    std::uint32_t Checksum = 0;
    std::array<char, 16> UniqueId{};
    std::uint8_t SavedState = 0;
};

struct TVhdDynamicHeader {
    std::array<char, 8> Cookie{}; // "cxsparse"
    std::uint64_t DataOffset = 0;
    std::uint64_t TableOffset = 0; // the block allocation table, from the file's start
    std::uint32_t HeaderVersion = 0;
    std::uint32_t MaxTableEntries = 0;
    std::uint32_t BlockSize = 0; // bytes of disk per block
    std::uint32_t Checksum = 0;
    std::array<char, 16> ParentUniqueId{};
    std::uint32_t ParentTimeStamp = 0;
    // The parent's name and locators are kept as bytes: only a differencing
    // disk uses them, and that is refused.
    std::array<char, 512 + 8 * 24> ParentNameAndLocators{};
};

// The fields of a footer or a dynamic header; the bytes must be a whole
// structure. The checksum is read as stored, not checked.
TVhdFooter ReadVhdFooter(std::span<const char, kVhdFooterSize> bytes);
TVhdDynamicHeader ReadVhdDynamicHeader(std::span<const char, kVhdDynamicHeaderSize> bytes);

// The bytes of a footer or dynamic header, with the checksum worked out
// from the other fields (the stored Checksum is ignored).
std::array<char, kVhdFooterSize> WriteVhdFooter(const TVhdFooter& footer);
std::array<char, kVhdDynamicHeaderSize> WriteVhdDynamicHeader(const TVhdDynamicHeader& header);

// The checksum of a structure's bytes: the one's complement of the sum of
// every byte outside the checksum field at `checksumOffset`.
std::uint32_t VhdChecksum(std::span<const char> bytes, std::size_t checksumOffset);
inline constexpr std::size_t kVhdFooterChecksumOffset = 64;
inline constexpr std::size_t kVhdHeaderChecksumOffset = 36;

// What is wrong with a footer, or nothing when it can be the footer of a
// disk this program opens. `checksumValid` from the footer's own bytes.
std::optional<std::string> VhdFooterProblem(const TVhdFooter& footer, bool checksumValid);

// The block allocation table entries: big-endian sector numbers.
std::uint32_t ReadVhdTableEntry(std::span<const char, 4> bytes);
std::array<char, 4> WriteVhdTableEntry(std::uint32_t sector);

// Bytes of the sector bitmap in front of each block's data: one bit per
// sector, whole sectors.
std::uint64_t VhdBitmapSize(std::uint32_t blockSize);
// Sector `index` of a block is marked present in its bitmap; the first
// sector is the high bit of the first byte.
bool VhdSectorPresent(std::string_view bitmap, std::uint64_t index);
void MarkVhdSectorPresent(std::string& bitmap, std::uint64_t index);

} // namespace quorbin
