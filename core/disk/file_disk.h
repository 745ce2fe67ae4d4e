// A disk that is a byte range of its container file, as it lies there: a
// raw image, a fixed VHD without its footer, the raw view QEMU exports.
#pragma once

#include "container_file.h"
#include "disk.h"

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

} // namespace quorbin
