// The VHD structures field by field, in the order they lie on disk: one
// reader and one writer walk the bytes, so that no field has an offset of
// its own to get wrong.
#include "vhd_format.h"

#include "field_cursor.h"

#include <cstring>

namespace quorbin {

namespace {

// Converts VHD footers, dynamic headers and table entries between disk bytes and values, and works
// out checksums and sector bitmaps. The readers and writers move a big-endian cursor over a
// buffer, so the order of calls is the layout: a reader and its writer must take the same fields
// in the same order and widths. The two structure writers fill in the other fields first and then
// let PutChecksum sum the finished bytes. The readers keep a stored checksum without judging it;
// VhdFooterProblem is told by its caller whether it held.
constexpr std::string_view kFooterCookie = "conectix";

// Must be the last change to `bytes`: a byte altered afterwards would leave a stale checksum.
template <std::size_t N> void PutChecksum(std::array<char, N>& bytes, std::size_t offset) {
    TFieldWriter(std::span<char>(bytes).subspan(offset, 4), TByteOrder::Big)
        .U32(VhdChecksum(bytes, offset));
}

} // namespace

TVhdFooter ReadVhdFooter(std::span<const char, kVhdFooterSize> bytes) {
    TFieldReader in(bytes, TByteOrder::Big);
    TVhdFooter footer;
    in.Bytes(footer.Cookie);
    footer.Features = in.U32();
    footer.FormatVersion = in.U32();
    footer.DataOffset = in.U64();
    footer.TimeStamp = in.U32();
    in.Bytes(footer.CreatorApplication);
    footer.CreatorVersion = in.U32();
    footer.CreatorHostOs = in.U32();
    footer.OriginalSize = in.U64();
    footer.CurrentSize = in.U64();
    footer.DiskGeometry = in.U32();
    footer.DiskType = in.U32();
    footer.Checksum = in.U32();
    in.Bytes(footer.UniqueId);
    // The cursor stops after byte 85 of 512. What follows is not kept, so a footer that is read
    // and written back has zeros there.
    footer.SavedState = in.U8();
    return footer;
}

std::array<char, kVhdFooterSize> WriteVhdFooter(const TVhdFooter& footer) {
    std::array<char, kVhdFooterSize> bytes{};
    TFieldWriter out(bytes, TByteOrder::Big);
    out.Bytes(footer.Cookie);
    out.U32(footer.Features);
    out.U32(footer.FormatVersion);
    out.U64(footer.DataOffset);
    out.U32(footer.TimeStamp);
    out.Bytes(footer.CreatorApplication);
    out.U32(footer.CreatorVersion);
    out.U32(footer.CreatorHostOs);
    out.U64(footer.OriginalSize);
    out.U64(footer.CurrentSize);
    out.U32(footer.DiskGeometry);
    out.U32(footer.DiskType);
    out.U32(0); // the checksum, worked out below
    out.Bytes(footer.UniqueId);
    out.U8(footer.SavedState);
    PutChecksum(bytes, kVhdFooterChecksumOffset);
    return bytes;
}

TVhdDynamicHeader ReadVhdDynamicHeader(std::span<const char, kVhdDynamicHeaderSize> bytes) {
    TFieldReader in(bytes, TByteOrder::Big);
    TVhdDynamicHeader header;
    in.Bytes(header.Cookie);
    header.DataOffset = in.U64();
    header.TableOffset = in.U64();
    header.HeaderVersion = in.U32();
    header.MaxTableEntries = in.U32();
    header.BlockSize = in.U32();
    header.Checksum = in.U32();
    in.Bytes(header.ParentUniqueId);
    header.ParentTimeStamp = in.U32();
    // Read and dropped to move the cursor on by four bytes, which puts the next field at byte 64.
    in.U32(); // reserved
    in.Bytes(header.ParentNameAndLocators);
    return header;
}

std::array<char, kVhdDynamicHeaderSize> WriteVhdDynamicHeader(const TVhdDynamicHeader& header) {
    std::array<char, kVhdDynamicHeaderSize> bytes{};
    TFieldWriter out(bytes, TByteOrder::Big);
    out.Bytes(header.Cookie);
    out.U64(header.DataOffset);
    out.U64(header.TableOffset);
    out.U32(header.HeaderVersion);
    out.U32(header.MaxTableEntries);
    out.U32(header.BlockSize);
    out.U32(0); // the checksum, worked out below
    out.Bytes(header.ParentUniqueId);
    out.U32(header.ParentTimeStamp);
    out.U32(0); // reserved
    out.Bytes(header.ParentNameAndLocators);
    PutChecksum(bytes, kVhdHeaderChecksumOffset);
    return bytes;
}

std::uint32_t VhdChecksum(std::span<const char> bytes, std::size_t checksumOffset) {
    std::uint32_t sum = 0;
    // The cast matters where char is signed: 0xFF must add 255, not -1. Leaving out the field
    // gives the same result whether it holds zeros or a stored checksum. If the other bytes add up
    // to 3, the result is 0xFFFFFFFC.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (i < checksumOffset || i >= checksumOffset + 4)
            sum += static_cast<std::uint8_t>(bytes[i]);
    return ~sum;
}

std::optional<std::string> VhdFooterProblem(const TVhdFooter& footer, bool checksumValid) {
    // The cookie comes first, so that a file that is no VHD is said to lack a footer, not to have
    // a bad checksum.
    if (std::string_view(footer.Cookie.data(), footer.Cookie.size()) != kFooterCookie)
        return "its footer is missing";
    if (!checksumValid)
        return "its footer's checksum is wrong";
    // The high 16 bits decide: 0x00010003 passes, 0x00020000 is refused.
    if ((footer.FormatVersion >> 16) != (kVhdVersion >> 16))
        return "its format version is not 1";
    if (footer.DiskType == static_cast<std::uint32_t>(TVhdDiskType::Differencing))
        return "it is a differencing VHD, which needs its parent image; convert it to a "
               "dynamic or fixed VHD first";
    if (footer.DiskType != static_cast<std::uint32_t>(TVhdDiskType::Fixed) &&
        footer.DiskType != static_cast<std::uint32_t>(TVhdDiskType::Dynamic))
        return "its disk type " + std::to_string(footer.DiskType) + " is unknown";
    if (footer.CurrentSize % kVhdSectorSize != 0)
        return "its disk size is not a whole number of sectors";
    return std::nullopt;
}

std::uint32_t ReadVhdTableEntry(std::span<const char, 4> bytes) {
    return TFieldReader(bytes, TByteOrder::Big).U32();
}

std::array<char, 4> WriteVhdTableEntry(std::uint32_t sector) {
    std::array<char, 4> bytes{};
    TFieldWriter(bytes, TByteOrder::Big).U32(sector);
    return bytes;
}

std::uint64_t VhdBitmapSize(std::uint32_t blockSize) {
    // Rounded up twice, to whole bytes and then to whole sectors. A 2 MiB block has 4096 sectors,
    // so 512 bytes of bits and a 512-byte bitmap; one sector more needs 513 bytes and takes 1024.
    const std::uint64_t bits = blockSize / kVhdSectorSize;
    const std::uint64_t bytes = (bits + 7) / 8;
    return (bytes + kVhdSectorSize - 1) / kVhdSectorSize * kVhdSectorSize;
}

bool VhdSectorPresent(std::string_view bitmap, std::uint64_t index) {
    // Index 10 is byte 1, mask 0x80 >> 2 = 0x20. The index must be below eight times the bitmap's
    // length, as [] does not check it.
    return (static_cast<std::uint8_t>(bitmap[index / 8]) & (0x80u >> (index % 8))) != 0;
}

void MarkVhdSectorPresent(std::string& bitmap, std::uint64_t index) {
    // Marking a sector twice changes nothing. This alters the string in memory; writing it to the
    // file is left to the caller.
    bitmap[index / 8] =
        static_cast<char>(static_cast<std::uint8_t>(bitmap[index / 8]) | (0x80u >> (index % 8)));
}

} // namespace quorbin
