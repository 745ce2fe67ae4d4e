// VDI files made by hand for the tests, field by field as the format lays
// them out, with a little-endian writer of the tests' own: the disk code is
// checked against these, and these against QEMU's tools.
#pragma once

#include <cstdint>
#include <string>

namespace quorbin::test {

// Where the hand-made VDI keeps its block map.
inline constexpr std::uint64_t kVdiMapAt = 512;
// Field offsets of the header, from the file's start.
inline constexpr std::size_t kVdiSignatureField = 0x40;
inline constexpr std::size_t kVdiVersionField = 0x44;
inline constexpr std::size_t kVdiHeaderSizeField = 0x48;
inline constexpr std::size_t kVdiImageTypeField = 0x4C;
inline constexpr std::size_t kVdiMapOffsetField = 0x154;
inline constexpr std::size_t kVdiDataOffsetField = 0x158;
inline constexpr std::size_t kVdiDiskSizeField = 0x170;
inline constexpr std::size_t kVdiBlockSizeField = 0x178;
inline constexpr std::size_t kVdiBlockExtraField = 0x17C;
inline constexpr std::size_t kVdiBlocksField = 0x180;
inline constexpr std::size_t kVdiAllocatedField = 0x184;

// An empty dynamic VDI (header, a block map with every block free, the
// data area empty), or a fixed one whose every block is in place, zeros.
std::string DynamicVdiFile(std::uint64_t diskSize, std::uint32_t blockSize);
std::string FixedVdiFile(std::uint64_t diskSize, std::uint32_t blockSize);
// Where the data area of those files starts.
std::uint64_t VdiDataAt(std::uint64_t diskSize, std::uint32_t blockSize);

void PutLittle(std::string& bytes, std::size_t at, std::uint64_t value, int width);
std::uint64_t GetLittle(const std::string& bytes, std::size_t at, int width);

} // namespace quorbin::test
