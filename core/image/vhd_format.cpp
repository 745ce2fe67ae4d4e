// The VHD structures field by field, in the order they lie on disk: one
// reader and one writer walk the bytes, so that no field has an offset of
// its own to get wrong.
#include "vhd_format.h"

#include <cstring>

namespace quorbin {

namespace {

// Turns VHD footers, dynamic headers, table entries and sector bitmaps from disk bytes into
// structs and numbers, and back. The reader and the writer each keep a cursor that moves on by the
// width of every field, so a Read function and its matching Write function must go through the
// fields in the same order, reserved ones included. Reading judges nothing: VhdChecksum works out
// the checksum separately, and VhdFooterProblem takes the outcome as a flag. Writing puts the
// checksum in last.
constexpr std::string_view kFooterCookie = "conectix";

// Reads fields one after another from the start of a structure.
class TBigEndianReader {
public:
    explicit TBigEndianReader(std::span<const char> bytes) : bytes_(bytes) {}
    std::uint64_t Number(std::size_t width) {
        std::uint64_t value = 0;
        // Each byte goes through uint8_t because a plain char may be signed, and 0xFF would then
        // fill the upper bits of the value. Bytes 00 01 00 00 give 0x00010000.
        for (std::size_t i = 0; i < width; ++i)
            value = (value << 8) | static_cast<std::uint8_t>(bytes_[at_ + i]);
        at_ += width;
        return value;
    }
    std::uint32_t U32() { return static_cast<std::uint32_t>(Number(4)); }
    std::uint64_t U64() { return Number(8); }
    std::uint8_t U8() { return static_cast<std::uint8_t>(Number(1)); }
    template <std::size_t N> void Bytes(std::array<char, N>& into) {
        std::memcpy(into.data(), bytes_.data() + at_, N);
        at_ += N;
    }

private:
    std::span<const char> bytes_;
    std::size_t at_ = 0;
};

// Writes fields one after another; what is not written stays zero.
class TBigEndianWriter {
public:
    explicit TBigEndianWriter(std::span<char> bytes) : bytes_(bytes) {}
    void Number(std::uint64_t value, std::size_t width) {
        for (std::size_t i = width; i-- > 0;) {
            bytes_[at_ + i] = static_cast<char>(value & 0xFF);
            value >>= 8;
        }
        at_ += width;
    }
    void U32(std::uint32_t value) { Number(value, 4); }
    void U64(std::uint64_t value) { Number(value, 8); }
    void U8(std::uint8_t value) { Number(value, 1); }
    template <std::size_t N> void Bytes(const std::array<char, N>& from) {
        std::memcpy(bytes_.data() + at_, from.data(), N);
        at_ += N;
    }

private:
    std::span<char> bytes_;
    std::size_t at_ = 0;
};

// Must run after the other fields are in place, since the sum covers the whole array. It writes
// over the four bytes that the sum skips, so what they held before does not matter.
template <std::size_t N> void PutChecksum(std::array<char, N>& bytes, std::size_t offset) {
    TBigEndianWriter(std::span<char>(bytes).subspan(offset, 4)).U32(VhdChecksum(bytes, offset));
}

} // namespace

TVhdFooter ReadVhdFooter(std::span<const char, kVhdFooterSize> bytes) {
    TBigEndianReader in(bytes);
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
    footer.SavedState = in.U8();
    return footer;
}

std::array<char, kVhdFooterSize> WriteVhdFooter(const TVhdFooter& footer) {
    std::array<char, kVhdFooterSize> bytes{};
    TBigEndianWriter out(bytes);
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
    // The zero also holds the field's place: without it UniqueId would land at byte 64, on the
    // checksum, instead of at 68.
    out.U32(0); // the checksum, worked out below
    out.Bytes(footer.UniqueId);
    out.U8(footer.SavedState);
    PutChecksum(bytes, kVhdFooterChecksumOffset);
    return bytes;
}

TVhdDynamicHeader ReadVhdDynamicHeader(std::span<const char, kVhdDynamicHeaderSize> bytes) {
    TBigEndianReader in(bytes);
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
    // Read and dropped to move the cursor on; ParentNameAndLocators starts right behind these four
    // bytes.
    in.U32(); // reserved
    in.Bytes(header.ParentNameAndLocators);
    return header;
}

std::array<char, kVhdDynamicHeaderSize> WriteVhdDynamicHeader(const TVhdDynamicHeader& header) {
    std::array<char, kVhdDynamicHeaderSize> bytes{};
    TBigEndianWriter out(bytes);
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
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (i < checksumOffset || i >= checksumOffset + 4)
            sum += static_cast<std::uint8_t>(bytes[i]);
    return ~sum;
}

// The first problem found is returned, so the order matters: the cookie comes first because
// without it the bytes are no footer, and the checksum next because the version, type and size of
// a damaged footer mean little.
std::optional<std::string> VhdFooterProblem(const TVhdFooter& footer, bool checksumValid) {
    if (std::string_view(footer.Cookie.data(), footer.Cookie.size()) != kFooterCookie)
        return "its footer is missing";
    if (!checksumValid)
        return "its footer's checksum is wrong";
    // Only the upper 16 bits, the major version, are compared: 0x00010003 passes and 0x00020000 is
    // refused.
    if ((footer.FormatVersion >> 16) != (kVhdVersion >> 16))
        return "its format version is not 1";
    // Tested before the general type check, which would otherwise call type 4 unknown and lose the
    // advice to convert.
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
    return TBigEndianReader(bytes).U32();
}

std::array<char, 4> WriteVhdTableEntry(std::uint32_t sector) {
    std::array<char, 4> bytes{};
    TBigEndianWriter(bytes).U32(sector);
    return bytes;
}

std::uint64_t VhdBitmapSize(std::uint32_t blockSize) {
    const std::uint64_t bits = blockSize / kVhdSectorSize;
    // Rounds up twice, to whole bytes here and to whole sectors below. A block of 2097152 bytes
    // has 4096 sectors and so 512 bytes of bitmap; a block of one sector needs one byte and still
    // gets 512.
    const std::uint64_t bytes = (bits + 7) / 8;
    return (bytes + kVhdSectorSize - 1) / kVhdSectorSize * kVhdSectorSize;
}

bool VhdSectorPresent(std::string_view bitmap, std::uint64_t index) {
    // Index 10 is bit 0x20 of byte 1. The index is not checked here, so it must be below eight
    // times the bitmap's size.
    return (static_cast<std::uint8_t>(bitmap[index / 8]) & (0x80u >> (index % 8))) != 0;
}

void MarkVhdSectorPresent(std::string& bitmap, std::uint64_t index) {
    // Sets the bit with an or, so marking a sector twice changes nothing and its neighbours keep
    // their marks.
    bitmap[index / 8] =
        static_cast<char>(static_cast<std::uint8_t>(bitmap[index / 8]) | (0x80u >> (index % 8)));
}

} // namespace quorbin
