// The file that holds a disk's bytes, as the disks inside it use it: read
// and written at positions, grown by writes past its end, flushed. Behind
// an interface so that the tests can make its writes fail or stop short.
#pragma once

#include "open_file.h"

#include <memory>

namespace quorbin {

class TContainerFile {
public:
    virtual ~TContainerFile() = default;
    virtual std::error_code ReadAt(std::uint64_t offset, std::span<char> bytes) const = 0;
    virtual std::error_code WriteAt(std::uint64_t offset, std::span<const char> bytes) = 0;
    virtual std::error_code Size(std::uint64_t& size) const = 0;
    virtual std::error_code Flush() = 0;
};

// The container as an open file of this machine. The pointer may share its
// owner's life (the image's lock holds the file open).
class TOpenContainerFile : public TContainerFile {
public:
    explicit TOpenContainerFile(std::shared_ptr<const TOpenFile> file) : file_(std::move(file)) {}
    std::error_code ReadAt(std::uint64_t offset, std::span<char> bytes) const override {
        return file_->ReadAt(offset, bytes);
    }
    std::error_code WriteAt(std::uint64_t offset, std::span<const char> bytes) override {
        return file_->WriteAt(offset, bytes);
    }
    std::error_code Size(std::uint64_t& size) const override { return file_->Size(size); }
    std::error_code Flush() override { return file_->Flush(); }

private:
    std::shared_ptr<const TOpenFile> file_;
};

} // namespace quorbin
