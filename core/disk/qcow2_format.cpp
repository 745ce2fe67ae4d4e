// The qcow2 structures field by field, in the order they lie on disk, and
// the bit fields of the table entries: one reader and one writer of each,
// so that no field has an offset or a mask of its own elsewhere.
#include "qcow2_format.h"

#include "field_cursor.h"

namespace quorbin {

namespace {

// Set when the refcount of the cluster pointed to is exactly 1. L1 and L2 entries share this bit;
// refcount table entries have no such flag.
constexpr std::uint64_t kCopiedBit = std::uint64_t{1} << 63;
constexpr std::uint64_t kCompressedBit = std::uint64_t{1} << 62;
// Bits 9 to 55: a cluster's offset in the file.
constexpr std::uint64_t kOffsetMask = 0x00FFFFFFFFFFFE00u;
// Bits 0 to 8 and 56 to 62: what the offset and the copied bit leave over in an L1 entry.
constexpr std::uint64_t kL1Reserved = 0x7F000000000001FFu;
constexpr std::uint64_t kL2ZeroBit = 1;
// Bits 1 to 8 and 56 to 61. Narrower than the L1 mask because bit 0 (zeros) and bit 62
// (compressed) mean something in an L2 entry.
constexpr std::uint64_t kL2Reserved = 0x3F000000000001FEu;
constexpr std::uint64_t kRefcountTableReserved = 0x1FFu;

} // namespace

// Each read moves the cursor on, so the order of these lines is the layout: moving or dropping one
// shifts every field after it. Nothing is validated here, neither the magic nor the version nor
// any range.
TQcow2Header ReadQcow2Header(std::span<const char, kQcow2HeaderFieldsSize> bytes) {
    TFieldReader in(bytes, TByteOrder::Big);
    TQcow2Header header;
    header.Magic = in.U32();
    header.Version = in.U32();
    header.BackingFileOffset = in.U64();
    header.BackingFileSize = in.U32();
    header.ClusterBits = in.U32();
    header.Size = in.U64();
    header.CryptMethod = in.U32();
    header.L1Size = in.U32();
    header.L1TableOffset = in.U64();
    header.RefcountTableOffset = in.U64();
    header.RefcountTableClusters = in.U32();
    header.NbSnapshots = in.U32();
    header.SnapshotsOffset = in.U64();
    // Leaves the later fields at their defaults, among them a refcount order of 4 (16-bit
    // refcounts) and a header length of 72.
    if (header.Version < 3)
        return header;
    header.IncompatibleFeatures = in.U64();
    header.CompatibleFeatures = in.U64();
    header.AutoclearFeatures = in.U64();
    header.RefcountOrder = in.U32();
    header.HeaderLength = in.U32();
    // The compression type is only the header's from a length of 112 on;
    // before that the bytes are an extension's.
    const std::uint8_t type = in.U8();
    if (header.HeaderLength >= kQcow2HeaderFieldsSize)
        header.CompressionType = type;
    return header;
}

std::string WriteQcow2Header(const TQcow2Header& header) {
    // Zero-filled, so the 7 padding bytes behind the compression type go out as zeros.
    std::array<char, kQcow2HeaderFieldsSize> bytes{};
    TFieldWriter out(bytes, TByteOrder::Big);
    out.U32(header.Magic);
    out.U32(header.Version);
    out.U64(header.BackingFileOffset);
    out.U32(header.BackingFileSize);
    out.U32(header.ClusterBits);
    out.U64(header.Size);
    out.U32(header.CryptMethod);
    out.U32(header.L1Size);
    out.U64(header.L1TableOffset);
    out.U64(header.RefcountTableOffset);
    out.U32(header.RefcountTableClusters);
    out.U32(header.NbSnapshots);
    out.U64(header.SnapshotsOffset);
    if (header.Version < 3)
        return std::string(bytes.data(), kQcow2V2HeaderSize);
    out.U64(header.IncompatibleFeatures);
    out.U64(header.CompatibleFeatures);
    out.U64(header.AutoclearFeatures);
    out.U32(header.RefcountOrder);
    out.U32(header.HeaderLength);
    out.U8(header.CompressionType);
    // The result is 104 or 112 bytes: a header length of 104 leaves out the compression type, and
    // one above 112 still gives only the first 112 bytes.
    const std::size_t length =
        header.HeaderLength >= kQcow2HeaderFieldsSize ? kQcow2HeaderFieldsSize : kQcow2V3HeaderSize;
    return std::string(bytes.data(), length);
}

TQcow2Extension ReadQcow2Extension(std::span<const char, kQcow2ExtensionHeaderSize> bytes) {
    TFieldReader in(bytes, TByteOrder::Big);
    TQcow2Extension extension;
    extension.Type = in.U32();
    extension.Length = in.U32();
    return extension;
}

TQcow2FeatureName ReadQcow2FeatureName(std::span<const char, kQcow2FeatureNameSize> bytes) {
    TFieldReader in(bytes, TByteOrder::Big);
    TQcow2FeatureName name;
    name.Type = in.U8();
    name.Bit = in.U8();
    // Fills all 46 bytes, so a name of full length has no terminating zero.
    in.Bytes(name.Name);
    return name;
}

TQcow2Snapshot ReadQcow2Snapshot(std::span<const char, kQcow2SnapshotFixedSize> bytes) {
    TFieldReader in(bytes, TByteOrder::Big);
    TQcow2Snapshot snapshot;
    snapshot.L1TableOffset = in.U64();
    snapshot.L1Size = in.U32();
    snapshot.IdSize = static_cast<std::uint16_t>(in.Number(2));
    snapshot.NameSize = static_cast<std::uint16_t>(in.Number(2));
    snapshot.DateSeconds = in.U32();
    snapshot.DateNanoseconds = in.U32();
    snapshot.VmClockNanoseconds = in.U64();
    snapshot.VmStateSize = in.U32();
    snapshot.ExtraDataSize = in.U32();
    return snapshot;
}

// A set reserved bit is only reported, never folded into the offset: 0x8000000000050001 gives
// L2Offset 0x50000 with Copied and Reserved both true.
TQcow2L1Entry DecodeQcow2L1Entry(std::uint64_t raw) {
    return {raw & kOffsetMask, (raw & kCopiedBit) != 0, (raw & kL1Reserved) != 0};
}

// Bits of the offset outside 9 to 55 are dropped silently, so the caller must pass a
// cluster-aligned one.
std::uint64_t EncodeQcow2L1Entry(std::uint64_t l2Offset, bool copied) {
    return (l2Offset & kOffsetMask) | (copied ? kCopiedBit : 0);
}

// The compressed bit is tested first because it changes the meaning of nearly all the other bits.
// `clusterBits` must already be checked to lie in 9 to 21, as the shifts depend on it.
TQcow2L2Entry DecodeQcow2L2Entry(std::uint64_t raw, std::uint32_t clusterBits) {
    TQcow2L2Entry entry;
    entry.Copied = (raw & kCopiedBit) != 0;
    if (raw & kCompressedBit) {
        // The offset takes the low bits, as many as a cluster's bytes need
        // beyond the sector count; the count of further sectors the rest.
        const std::uint32_t offsetBits = 62 - (clusterBits - 8);
        // Zero and Reserved stay false here, since the low bits belong to the byte offset. With 64
        // KB clusters (16 bits) the offset takes 54 bits, so 0x4040000000001064 starts at 0x1064
        // and stores a count of 1, giving 2 sectors.
        entry.Compressed = true;
        entry.HostOffset = raw & ((std::uint64_t{1} << offsetBits) - 1);
        entry.Sectors = ((raw & ~(kCopiedBit | kCompressedBit)) >> offsetBits) + 1;
        return entry;
    }
    // A zero entry keeps its HostOffset, which tells zeros with a cluster allocated behind them
    // from zeros without one.
    entry.Zero = (raw & kL2ZeroBit) != 0;
    entry.Reserved = (raw & kL2Reserved) != 0;
    entry.HostOffset = raw & kOffsetMask;
    return entry;
}

// Makes standard entries only: neither the compressed nor the zero bit is ever set, so a decoded
// entry of those kinds does not survive a round trip.
std::uint64_t EncodeQcow2L2Entry(std::uint64_t hostOffset, bool copied) {
    return (hostOffset & kOffsetMask) | (copied ? kCopiedBit : 0);
}

TQcow2RefcountTableEntry DecodeQcow2RefcountTableEntry(std::uint64_t raw) {
    return {raw & ~kRefcountTableReserved, (raw & kRefcountTableReserved) != 0};
}

// `index` counts entries, not bytes; the table must hold at least (index + 1) * 8 bytes.
std::uint64_t ReadQcow2Entry(std::span<const char> table, std::size_t index) {
    return TFieldReader(table.subspan(index * kQcow2EntrySize, kQcow2EntrySize), TByteOrder::Big)
        .U64();
}

std::array<char, kQcow2EntrySize> WriteQcow2Entry(std::uint64_t raw) {
    std::array<char, kQcow2EntrySize> bytes{};
    TFieldWriter(bytes, TByteOrder::Big).U64(raw);
    return bytes;
}

// Below 8 bits several refcounts share the one byte returned. Order 4, index 5 gives {10, 2};
// order 1, index 6 gives {1, 1}.
std::pair<std::size_t, std::size_t> Qcow2RefcountBytes(std::uint64_t index, std::uint32_t order) {
    const std::uint64_t bits = std::uint64_t{1} << order;
    if (bits < 8)
        return {static_cast<std::size_t>(index * bits / 8), 1};
    return {static_cast<std::size_t>(index * (bits / 8)), static_cast<std::size_t>(bits / 8)};
}

std::uint64_t ReadQcow2Refcount(std::span<const char> block, std::uint64_t index,
                                std::uint32_t order) {
    const auto [first, count] = Qcow2RefcountBytes(index, order);
    const std::uint64_t bits = std::uint64_t{1} << order;
    if (bits >= 8)
        return TFieldReader(block.subspan(first, count), TByteOrder::Big).Number(count);
    const auto byte = static_cast<std::uint8_t>(block[first]);
    // The entry's place within its byte: for order 1, index 6 it is 12 % 8 = 4, so bits 4 and 5.
    const std::uint64_t shift = index * bits % 8;
    return (byte >> shift) & ((1u << bits) - 1);
}

// `value` should fit the entry's width. Below 8 bits the excess is cut off: 5 in a 2-bit entry is
// stored as 1.
void WriteQcow2Refcount(std::span<char> block, std::uint64_t index, std::uint32_t order,
                        std::uint64_t value) {
    const auto [first, count] = Qcow2RefcountBytes(index, order);
    const std::uint64_t bits = std::uint64_t{1} << order;
    if (bits >= 8) {
        TFieldWriter(block.subspan(first, count), TByteOrder::Big).Number(value, count);
        return;
    }
    const std::uint64_t shift = index * bits % 8;
    const auto mask = static_cast<std::uint8_t>(((1u << bits) - 1) << shift);
    auto byte = static_cast<std::uint8_t>(block[first]);
    // Clears and sets only this entry's bits, so the neighbours in the byte keep their counts:
    // writing 1 at shift 4 with 2 bits turns 0xFF into 0xDF.
    byte = static_cast<std::uint8_t>((byte & ~mask) | ((value << shift) & mask));
    block[first] = static_cast<char>(byte);
}

} // namespace quorbin
