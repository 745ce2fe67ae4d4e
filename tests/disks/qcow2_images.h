// qcow2 files made by hand for the tests, field by field as the format lays
// them out, with the big-endian writer of the VHD test images: the disk code is
// checked against these, and against QEMU's tools where they run.
#pragma once

#include "vhd_images.h" // PutBig, GetBig

#include <cstdint>
#include <string>

namespace quorbin::test {

// Field offsets of the header, from the file's start.
inline constexpr std::size_t kQcowVersionField = 4;
inline constexpr std::size_t kQcowBackingOffsetField = 8;
inline constexpr std::size_t kQcowBackingSizeField = 16;
inline constexpr std::size_t kQcowClusterBitsField = 20;
inline constexpr std::size_t kQcowSizeField = 24;
inline constexpr std::size_t kQcowCryptField = 32;
inline constexpr std::size_t kQcowL1SizeField = 36;
inline constexpr std::size_t kQcowL1OffsetField = 40;
inline constexpr std::size_t kQcowRefcountOffsetField = 48;
inline constexpr std::size_t kQcowRefcountClustersField = 56;
inline constexpr std::size_t kQcowSnapshotsField = 60;
inline constexpr std::size_t kQcowSnapshotsOffsetField = 64;
inline constexpr std::size_t kQcowIncompatibleField = 72;
inline constexpr std::size_t kQcowAutoclearField = 88;
inline constexpr std::size_t kQcowRefcountOrderField = 96;
inline constexpr std::size_t kQcowHeaderLengthField = 100;
inline constexpr std::size_t kQcowCompressionField = 104;

// The hand-made image's clusters: the header, the refcount table, its one
// refcount block (16-bit refcounts), the L1 table; the clusters added
// behind them.
inline constexpr std::uint64_t kQcowTableCluster = 1;
inline constexpr std::uint64_t kQcowBlockCluster = 2;
inline constexpr std::uint64_t kQcowL1Cluster = 3;

// An empty version 3 image (header length 104) of `diskSize` bytes in
// clusters of 1 << clusterBits bytes, nothing allocated.
std::string Qcow2File(std::uint64_t diskSize, std::uint32_t clusterBits);
// The guest cluster given a data cluster at the end of the file, filled
// with `fill`, and an L2 table (at the end, before it) where it had none;
// both counted once and marked COPIED. Returns the data cluster's offset.
std::uint64_t AddQcow2Cluster(std::string& file, std::uint64_t guestCluster, char fill);
// The raw L2 entry of a guest cluster (0 when it has no L2 table), and
// where it lies in the file.
std::uint64_t Qcow2L2EntryAt(const std::string& file, std::uint64_t guestCluster);
// The refcount of the host cluster at `offset`, as the one block counts it.
std::uint64_t Qcow2RefcountOf(const std::string& file, std::uint64_t offset);
void SetQcow2Refcount(std::string& file, std::uint64_t offset, std::uint64_t count);

} // namespace quorbin::test
