// A disk that is a byte range of its container file, as it lies there: a
// raw image, a fixed VHD without its footer, the raw view QEMU exports.
#pragma once

#include "container_file.h"
#include "disk.h"

#include <algorithm>

namespace quorbin {

class TFileDisk : public TDisk {
public:
    TFileDisk(std::shared_ptr<TContainerFile> file, std::uint64_t start, std::uint64_t size)
        : file_(std::move(file)), start_(start), size_(size) {}

    std::uint64_t Size() const override { return size_; }
    std::error_code Read(std::uint64_t offset, std::span<char> bytes) const override;
    std::error_code Write(std::uint64_t offset, std::span<const char> bytes) override;
    std::error_code Flush() override { return file_->Flush(); }

private:
    std::shared_ptr<TContainerFile> file_;
    std::uint64_t start_;
    std::uint64_t size_;
};

// Whether `length` bytes at `offset` lie inside a disk of `size` bytes,
// without overflowing on the way.
inline bool InsideDisk(std::uint64_t offset, std::size_t length, std::uint64_t size) {
    return offset <= size && length <= size - offset;
}

// The error of a read or write that reaches outside the disk.
inline std::error_code OutsideDisk() {
    return std::make_error_code(std::errc::invalid_argument);
}

// Runs `piece(unit, within, part)` over `bytes` at `offset` cut where the
// container's units of `unitSize` bytes meet (a VHD's or VDI's blocks, a
// qcow2's clusters, a VMDK extent's grains): `unit` is the unit's index,
// `within` where the part starts in it. Stops at the first error.
template <typename Byte, typename Piece>
std::error_code ForEachUnitPiece(std::uint64_t offset, std::span<Byte> bytes,
                                 std::uint64_t unitSize, Piece&& piece) {
    while (!bytes.empty()) {
        const std::uint64_t within = offset % unitSize;
        const auto length =
            static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), unitSize - within));
        if (std::error_code error = piece(offset / unitSize, within, bytes.first(length)))
            return error;
        bytes = bytes.subspan(length);
        offset += length;
    }
    return {};
}

} // namespace quorbin
