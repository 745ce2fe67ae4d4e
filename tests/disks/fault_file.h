// An image file whose n-th write or flush fails, for the tests of what a
// write cut off, or refused by a full device, leaves behind.
#pragma once

#include "container_file.h"

#include <string>

namespace quorbin::test {

enum class TFault { FailWrite, CutWrite, FailFlush, NoSpace };

// The image file, whose n-th write or flush fails: a failed write writes
// nothing; a cut one the whole sectors of its first half, as a disk that
// writes a sector at a time would when the power goes; and after a cut
// nothing more reaches the file (the program was killed there). A device
// without space puts down the whole sectors of the first half of the n-th
// write and fails it with ENOSPC, and every write after it too; the
// program goes on.
class TFaultyFile : public TContainerFile {
public:
    TFaultyFile(std::shared_ptr<TContainerFile> file, TFault fault, int at)
        : file_(std::move(file)), fault_(fault), at_(at) {}
    std::error_code ReadAt(std::uint64_t offset, std::span<char> bytes) const override {
        return file_->ReadAt(offset, bytes);
    }
    std::error_code WriteAt(std::uint64_t offset, std::span<const char> bytes) override {
        if (cut_)
            return Failure();
        if (full_)
            return NoSpace();
        if (fault_ != TFault::FailFlush && ++writes_ == at_) {
            if (fault_ == TFault::CutWrite || fault_ == TFault::NoSpace) {
                cut_ = fault_ == TFault::CutWrite;
                full_ = fault_ == TFault::NoSpace;
                const std::uint64_t cutAt = (offset + bytes.size() / 2) / 512 * 512;
                if (cutAt > offset)
                    (void)file_->WriteAt(offset, bytes.first(cutAt - offset));
            }
            return full_ ? NoSpace() : Failure();
        }
        return file_->WriteAt(offset, bytes);
    }
    std::error_code Size(std::uint64_t& size) const override { return file_->Size(size); }
    std::error_code Flush() override {
        if (cut_ || (fault_ == TFault::FailFlush && ++flushes_ == at_))
            return Failure();
        return file_->Flush();
    }
    int Writes() const { return writes_; }
    int Flushes() const { return flushes_; }

private:
    static std::error_code Failure() { return std::make_error_code(std::errc::io_error); }
    static std::error_code NoSpace() { return std::make_error_code(std::errc::no_space_on_device); }
    std::shared_ptr<TContainerFile> file_;
    TFault fault_;
    int at_;
    int writes_ = 0;
    int flushes_ = 0;
    bool cut_ = false;
    bool full_ = false;
};

// The fault's name in a parametrised test's name.
template <typename TParamInfo> std::string FaultName(const TParamInfo& info) {
    switch (info.param) {
    case TFault::FailWrite:
        return "FailedWrite";
    case TFault::CutWrite:
        return "CutWrite";
    case TFault::FailFlush:
        return "FailedFlush";
    case TFault::NoSpace:
        return "NoSpace";
    }
    return "Fault";
}

} // namespace quorbin::test
