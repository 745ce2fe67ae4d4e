// The VMDK structures field by field, in the order they lie on disk.
#include "vmdk_format.h"

#include "field_cursor.h"

namespace quorbin {

// The fields are packed without padding, so the order of these reads is the layout: Capacity
// starts at byte 12 and CompressAlgorithm ends at byte 79 of the 512. Nothing is judged here;
// magic, flags and offsets come back as found, for the caller to check.
TVmdkHeader ReadVmdkHeader(std::span<const char, kVmdkHeaderSize> bytes) {
    TFieldReader in(bytes, TByteOrder::Little);
    TVmdkHeader header;
    header.Magic = in.U32();
    header.Version = in.U32();
    header.Flags = in.U32();
    header.Capacity = in.U64();
    header.GrainSize = in.U64();
    header.DescriptorOffset = in.U64();
    header.DescriptorSize = in.U64();
    header.EntriesPerTable = in.U32();
    header.RedundantDirectoryOffset = in.U64();
    header.DirectoryOffset = in.U64();
    header.Overhead = in.U64();
    header.UncleanShutdown = in.U8();
    in.Bytes(header.NewlineTest);
    header.CompressAlgorithm = static_cast<std::uint16_t>(in.Number(2));
    return header;
}

std::array<char, kVmdkHeaderSize> WriteVmdkHeader(const TVmdkHeader& header) {
    // Zeroed first, because the fields fill only 79 bytes and the other 433 must not hold stray
    // memory.
    std::array<char, kVmdkHeaderSize> bytes{};
    TFieldWriter out(bytes, TByteOrder::Little);
    // The same order and widths as in ReadVmdkHeader; a change to one needs the same change in the
    // other.
    out.U32(header.Magic);
    out.U32(header.Version);
    out.U32(header.Flags);
    out.U64(header.Capacity);
    out.U64(header.GrainSize);
    out.U64(header.DescriptorOffset);
    out.U64(header.DescriptorSize);
    out.U32(header.EntriesPerTable);
    out.U64(header.RedundantDirectoryOffset);
    out.U64(header.DirectoryOffset);
    out.U64(header.Overhead);
    out.U8(header.UncleanShutdown);
    out.Bytes(header.NewlineTest);
    out.Number(header.CompressAlgorithm, 2);
    return bytes;
}

std::uint32_t ReadVmdkEntry(std::span<const char, kVmdkEntrySize> bytes) {
    // Bytes 80 00 00 00 give sector 128, which is byte 65536 of the extent.
    return TFieldReader(bytes, TByteOrder::Little).U32();
}

std::array<char, kVmdkEntrySize> WriteVmdkEntry(std::uint32_t sector) {
    std::array<char, kVmdkEntrySize> bytes{};
    TFieldWriter(bytes, TByteOrder::Little).U32(sector);
    return bytes;
}

// Takes 16 bytes, since Type lies just past the 12 of a grain's marker. Where Size is not 0, those
// last four bytes are already compressed data and Type means nothing.
TVmdkMarker ReadVmdkMarker(std::span<const char, kVmdkMarkerSize + 4> bytes) {
    TFieldReader in(bytes, TByteOrder::Little);
    TVmdkMarker marker;
    marker.Value = in.U64();
    marker.Size = in.U32();
    marker.Type = in.U32();
    return marker;
}

} // namespace quorbin
