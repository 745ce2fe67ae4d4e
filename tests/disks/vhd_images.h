// VHD files made by hand for the tests, field by field as the format lays
// them out, with a big-endian writer and checksum of the tests' own: the
// disk code is checked against these, and these against QEMU's tools.
#pragma once

#include <cstdint>
#include <string>

namespace quorbin::test {

// Where the hand-made dynamic VHD keeps its structures.
inline constexpr std::uint64_t kHeaderAt = 512;
inline constexpr std::uint64_t kTableAt = 1536;
// Field offsets of the footer and the dynamic header.
inline constexpr std::size_t kFooterDataOffset = 16;
inline constexpr std::size_t kFooterDiskType = 60;
inline constexpr std::size_t kFooterChecksum = 64;
inline constexpr std::size_t kHeaderTableOffset = 16;
inline constexpr std::size_t kHeaderMaxEntries = 28;
inline constexpr std::size_t kHeaderBlockSize = 32;
inline constexpr std::size_t kHeaderChecksum = 36;

// An empty dynamic VHD (of a whole number of 32 KB): footer copy, dynamic header, an allocation
// table with every block unallocated, footer.
std::string DynamicVhdFile(std::uint64_t diskSize, std::uint32_t blockSize);
// The disk's bytes followed by the footer of a fixed VHD.
std::string FixedVhdFile(const std::string& disk);

void PutBig(std::string& bytes, std::size_t at, std::uint64_t value, int width);
std::uint64_t GetBig(const std::string& bytes, std::size_t at, int width);
// Works out again the checksum of the footer or header that starts at `at`.
void ResumFooter(std::string& file, std::size_t at);
void ResumHeader(std::string& file, std::size_t at);
// Whether the file's last 512 bytes are a footer, its cookie and checksum right.
bool EndsInValidFooter(const std::string& file);

} // namespace quorbin::test
