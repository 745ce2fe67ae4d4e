// The on-disk structures of a QEMU disk image (qcow2), versions 2 and 3:
// the header at the start of the file, the header extensions behind it, an
// internal snapshot's fixed fields, and the bit fields of the entries of
// the L1 and L2 tables, the refcount table and the refcount blocks. All
// numbers are big-endian on disk; they are read and written here only.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace quorbin {

inline constexpr std::uint32_t kQcow2Magic = 0x514649FBu; // "QFI\xfb"
// The header of version 2, and the one of version 3 without and with its
// compression type (and the padding behind it).
inline constexpr std::size_t kQcow2V2HeaderSize = 72;
inline constexpr std::size_t kQcow2V3HeaderSize = 104;
inline constexpr std::size_t kQcow2HeaderFieldsSize = 112;
inline constexpr std::uint32_t kQcow2MinClusterBits = 9;  // 512 bytes
inline constexpr std::uint32_t kQcow2MaxClusterBits = 21; // 2 MB, QEMU's limit
inline constexpr std::size_t kQcow2EntrySize = 8;         // of L1, L2 and refcount table
inline constexpr std::size_t kQcow2BackingNameMax = 1023;

// Incompatible feature bits: an image with one this program does not know
// is not opened.
inline constexpr std::uint64_t kQcow2Dirty = 1u << 0;        // refcounts may be stale
inline constexpr std::uint64_t kQcow2Corrupt = 1u << 1;      // QEMU found damage
inline constexpr std::uint64_t kQcow2ExternalData = 1u << 2; // data in another file
inline constexpr std::uint64_t kQcow2CompressionType = 1u << 3;
inline constexpr std::uint64_t kQcow2ExtendedL2 = 1u << 4;
// The encryption methods (crypt_method): none, AES, LUKS.
inline constexpr std::uint32_t kQcow2AesEncryption = 1;
inline constexpr std::uint32_t kQcow2LuksEncryption = 2;
// Compatible feature bits.
inline constexpr std::uint64_t kQcow2LazyRefcounts = 1u << 0;
// The compression type field: zlib's raw deflate, or zstd.
inline constexpr std::uint8_t kQcow2Zlib = 0;
inline constexpr std::uint8_t kQcow2Zstd = 1;

struct TQcow2Header {
    std::uint32_t Magic = 0;
    std::uint32_t Version = 0;
    std::uint64_t BackingFileOffset = 0; // 0: no backing file
    std::uint32_t BackingFileSize = 0;   // bytes of its name, not terminated
    std::uint32_t ClusterBits = 0;
    std::uint64_t Size = 0; // the disk's length in bytes
    std::uint32_t CryptMethod = 0;
    std::uint32_t L1Size = 0; // entries
    std::uint64_t L1TableOffset = 0;
    std::uint64_t RefcountTableOffset = 0;
    std::uint32_t RefcountTableClusters = 0;
    std::uint32_t NbSnapshots = 0;
    std::uint64_t SnapshotsOffset = 0;
    // Version 3 only; a version 2 header reads as these defaults.
    std::uint64_t IncompatibleFeatures = 0;
    std::uint64_t CompatibleFeatures = 0;
    std::uint64_t AutoclearFeatures = 0;
    std::uint32_t RefcountOrder = 4; // refcounts of 1 << order bits
    std::uint32_t HeaderLength = kQcow2V2HeaderSize;
    std::uint8_t CompressionType = kQcow2Zlib; // present from a length of 112
};

// The fields of a header; the bytes are the file's first ones, as many as
// there are up to kQcow2HeaderFieldsSize (the version 3 fields of a
// version 2 header are not read).
TQcow2Header ReadQcow2Header(std::span<const char, kQcow2HeaderFieldsSize> bytes);
// The bytes of a header as long as its own length says (72 for version 2),
// every field as given: what lies behind it in the file is not its own.
std::string WriteQcow2Header(const TQcow2Header& header);

// A header extension's type and length, in front of its data (padded to a
// multiple of 8 bytes).
inline constexpr std::size_t kQcow2ExtensionHeaderSize = 8;
inline constexpr std::uint32_t kQcow2ExtensionEnd = 0;
inline constexpr std::uint32_t kQcow2ExtensionBackingFormat = 0xE2792ACAu;
inline constexpr std::uint32_t kQcow2ExtensionFeatureNames = 0x6803F857u;
inline constexpr std::uint32_t kQcow2ExtensionExternalData = 0x44415441u;
struct TQcow2Extension {
    std::uint32_t Type = 0;
    std::uint32_t Length = 0;
};
TQcow2Extension ReadQcow2Extension(std::span<const char, kQcow2ExtensionHeaderSize> bytes);

// One row of the feature name table: a feature's type (0 incompatible, 1
// compatible, 2 autoclear), its bit and its name, zero-padded.
inline constexpr std::size_t kQcow2FeatureNameSize = 48;
struct TQcow2FeatureName {
    std::uint8_t Type = 0;
    std::uint8_t Bit = 0;
    std::array<char, 46> Name{};
};
TQcow2FeatureName ReadQcow2FeatureName(std::span<const char, kQcow2FeatureNameSize> bytes);

// The fixed fields of an internal snapshot's entry in the snapshot table;
// its extra data, its id and its name follow, padded to 8 bytes.
inline constexpr std::size_t kQcow2SnapshotFixedSize = 40;
struct TQcow2Snapshot {
    std::uint64_t L1TableOffset = 0;
    std::uint32_t L1Size = 0;
    std::uint16_t IdSize = 0;
    std::uint16_t NameSize = 0;
    std::uint32_t DateSeconds = 0;
    std::uint32_t DateNanoseconds = 0;
    std::uint64_t VmClockNanoseconds = 0;
    std::uint32_t VmStateSize = 0;
    std::uint32_t ExtraDataSize = 0;
};
TQcow2Snapshot ReadQcow2Snapshot(std::span<const char, kQcow2SnapshotFixedSize> bytes);

// An entry of the L1 table: where the L2 table lies (0: none), and whether
// its refcount is exactly 1 (COPIED).
struct TQcow2L1Entry {
    std::uint64_t L2Offset = 0;
    bool Copied = false;
    bool Reserved = false; // a bit set that must not be
};
TQcow2L1Entry DecodeQcow2L1Entry(std::uint64_t raw);
std::uint64_t EncodeQcow2L1Entry(std::uint64_t l2Offset, bool copied);

// An entry of an L2 table. A standard cluster lies at HostOffset (0: not
// allocated) and reads as zeros when Zero is set (version 3); a compressed
// one starts at HostOffset, byte-aligned, and takes the 512-byte sectors
// from the one that holds its start, Sectors of them.
struct TQcow2L2Entry {
    bool Compressed = false;
    bool Copied = false;
    bool Zero = false;
    bool Reserved = false;
    std::uint64_t HostOffset = 0;
    std::uint64_t Sectors = 0; // of a compressed cluster
};
TQcow2L2Entry DecodeQcow2L2Entry(std::uint64_t raw, std::uint32_t clusterBits);
std::uint64_t EncodeQcow2L2Entry(std::uint64_t hostOffset, bool copied);

// An entry of the refcount table: where the refcount block lies (0: none).
struct TQcow2RefcountTableEntry {
    std::uint64_t BlockOffset = 0;
    bool Reserved = false;
};
TQcow2RefcountTableEntry DecodeQcow2RefcountTableEntry(std::uint64_t raw);

// A table of 8-byte entries read or written as numbers.
std::uint64_t ReadQcow2Entry(std::span<const char> table, std::size_t index);
std::array<char, kQcow2EntrySize> WriteQcow2Entry(std::uint64_t raw);

// The refcount of entry `index` of a refcount block whose entries are
// 1 << order bits wide: big-endian from a byte up, the lowest bits of a
// byte first below it.
std::uint64_t ReadQcow2Refcount(std::span<const char> block, std::uint64_t index,
                                std::uint32_t order);
void WriteQcow2Refcount(std::span<char> block, std::uint64_t index, std::uint32_t order,
                        std::uint64_t value);
// The bytes of the block that hold entry `index`: [first, first + count).
std::pair<std::size_t, std::size_t> Qcow2RefcountBytes(std::uint64_t index, std::uint32_t order);

} // namespace quorbin
