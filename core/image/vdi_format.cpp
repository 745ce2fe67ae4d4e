// The VDI structures field by field, in the order they lie on disk: one
// reader and one writer walk the bytes, so that no field has an offset of
// its own to get wrong.
#include "vdi_format.h"

#include <cstring>

namespace quorbin {

namespace {

// Reads little-endian fields one after another from the start of a
// structure.
class TLittleEndianReader {
public:
    explicit TLittleEndianReader(std::span<const char> bytes) : bytes_(bytes) {}
    // Takes the next `width` bytes, at most 8, and moves past them; the span must still hold that
    // many.
    std::uint64_t Number(std::size_t width) {
        std::uint64_t value = 0;
        // Starts at the highest byte, so 00 02 00 00 goes 0, 0, 2, then 2 << 8 = 512. The unsigned
        // cast keeps a byte of 0x80 or more from spreading its sign over the upper bits.
        for (std::size_t i = width; i-- > 0;)
            value = (value << 8) | static_cast<std::uint8_t>(bytes_[at_ + i]);
        at_ += width;
        return value;
    }
    std::uint32_t U32() { return static_cast<std::uint32_t>(Number(4)); }
    std::uint64_t U64() { return Number(8); }
    template <std::size_t N> void Bytes(std::array<char, N>& into) {
        std::memcpy(into.data(), bytes_.data() + at_, N);
        at_ += N;
    }

private:
    std::span<const char> bytes_;
    // Number and Bytes share this position, so the order of calls alone decides which bytes a
    // field gets.
    std::size_t at_ = 0;
};

// Writes little-endian fields one after another.
class TLittleEndianWriter {
public:
    explicit TLittleEndianWriter(std::span<char> bytes) : bytes_(bytes) {}
    void Number(std::uint64_t value, std::size_t width) {
        // Lowest byte first, the reverse of the reader's loop: 512 in four bytes becomes 00 02 00
        // 00.
        for (std::size_t i = 0; i < width; ++i) {
            bytes_[at_ + i] = static_cast<char>(value & 0xFF);
            value >>= 8;
        }
        at_ += width;
    }
    void U32(std::uint32_t value) { Number(value, 4); }
    void U64(std::uint64_t value) { Number(value, 8); }
    template <std::size_t N> void Bytes(const std::array<char, N>& from) {
        std::memcpy(bytes_.data() + at_, from.data(), N);
        at_ += N;
    }

private:
    std::span<char> bytes_;
    std::size_t at_ = 0;
};

} // namespace

// Copies the fields as they lie and judges none of them, so checking the signature, version or
// sizes is left to the caller.
TVdiHeader ReadVdiHeader(std::span<const char, kVdiHeaderSize> bytes) {
    TLittleEndianReader in(bytes);
    TVdiHeader header;
    in.Bytes(header.Text);
    header.Signature = in.U32();
    header.Version = in.U32();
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
    header.Unused = in.U32();
    // Eight bytes wide between four-byte neighbours; reading it as U32 would shift each later
    // field by four bytes.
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

// Must make the same calls in the same order as ReadVdiHeader, or a header read and written back
// would change. The array starts as zeros, so bytes that no field covers come out as zero.
std::array<char, kVdiHeaderSize> WriteVdiHeader(const TVdiHeader& header) {
    std::array<char, kVdiHeaderSize> bytes{};
    TLittleEndianWriter out(bytes);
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

std::uint32_t ReadVdiMapEntry(std::span<const char, kVdiMapEntrySize> bytes) {
    // A fresh reader starts at position 0, so the caller passes just the bytes of the one entry it
    // wants.
    return TLittleEndianReader(bytes).U32();
}

std::array<char, kVdiMapEntrySize> WriteVdiMapEntry(std::uint32_t index) {
    std::array<char, kVdiMapEntrySize> bytes{};
    // An index of 5 is stored as 05 00 00 00, which ReadVdiMapEntry turns back into 5 whatever the
    // byte order of the machine.
    TLittleEndianWriter(bytes).U32(index);
    return bytes;
}

} // namespace quorbin
