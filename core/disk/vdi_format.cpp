// The VDI structures field by field, in the order they lie on disk: one
// reader and one writer walk the bytes, so that no field has an offset of
// its own to get wrong.
#include "vdi_format.h"

#include "field_cursor.h"

#include <cstring>

namespace quorbin {

namespace {} // namespace

// Checks nothing: a wrong signature or size comes back as found, for the open to judge before it
// relies on any field. The calls must stay in disk order, since each one starts where the last
// ended.
TVdiHeader ReadVdiHeader(std::span<const char, kVdiHeaderSize> bytes) {
    TFieldReader in(bytes, TByteOrder::Little);
    TVdiHeader header;
    in.Bytes(header.Text);
    header.Signature = in.U32();
    header.Version = in.U32();
    // The 64 bytes of text and two numbers before this make the 72 of kVdiPreHeaderSize.
    header.HeaderSize = in.U32();
    header.ImageType = in.U32();
    header.Flags = in.U32();
    in.Bytes(header.Comment);
    header.BlockMapOffset = in.U32();
    header.DataOffset = in.U32();
    header.Cylinders = in.U32();
    header.Heads = in.U32();
    header.Sectors = in.U32();
    header.SectorSize = in.U32();
    // Read though nothing needs it: without this step DiskSize would start at byte 364 instead of
    // 368, and every later field would shift too.
    header.Unused = in.U32();
    header.DiskSize = in.U64();
    header.BlockSize = in.U32();
    header.BlockExtra = in.U32();
    header.BlocksInImage = in.U32();
    header.BlocksAllocated = in.U32();
    in.Bytes(header.ImageUuid);
    in.Bytes(header.LastModifyUuid);
    in.Bytes(header.LinkUuid);
    in.Bytes(header.ParentModifyUuid);
    return header;
}

// Must mirror ReadVdiHeader call for call: WriteCount writes the whole header back to change one
// count, so a field left out or moved here would damage the image.
std::array<char, kVdiHeaderSize> WriteVdiHeader(const TVdiHeader& header) {
    std::array<char, kVdiHeaderSize> bytes{};
    TFieldWriter out(bytes, TByteOrder::Little);
    out.Bytes(header.Text);
    out.U32(header.Signature);
    out.U32(header.Version);
    out.U32(header.HeaderSize);
    out.U32(header.ImageType);
    out.U32(header.Flags);
    out.Bytes(header.Comment);
    out.U32(header.BlockMapOffset);
    out.U32(header.DataOffset);
    out.U32(header.Cylinders);
    out.U32(header.Heads);
    out.U32(header.Sectors);
    out.U32(header.SectorSize);
    out.U32(header.Unused);
    out.U64(header.DiskSize);
    out.U32(header.BlockSize);
    out.U32(header.BlockExtra);
    out.U32(header.BlocksInImage);
    out.U32(header.BlocksAllocated);
    out.Bytes(header.ImageUuid);
    out.Bytes(header.LastModifyUuid);
    out.Bytes(header.LinkUuid);
    out.Bytes(header.ParentModifyUuid);
    return bytes;
}

// The marks come back as plain numbers, so callers must test for them before using the result as
// an index.
std::uint32_t ReadVdiMapEntry(std::span<const char, kVdiMapEntrySize> bytes) {
    return TFieldReader(bytes, TByteOrder::Little).U32();
}

// Lowest byte first: index 258 becomes 02 01 00 00.
std::array<char, kVdiMapEntrySize> WriteVdiMapEntry(std::uint32_t index) {
    std::array<char, kVdiMapEntrySize> bytes{};
    TFieldWriter(bytes, TByteOrder::Little).U32(index);
    return bytes;
}

} // namespace quorbin
