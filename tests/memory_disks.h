// Disks in memory for the tests of the disk and volume layers: a plain one, and a wrapper that
// makes a chosen write fail, write only part, or be dropped with every one
// after it (a save cut by a power loss).
#pragma once

#include "disk.h"

#include <cstdint>
#include <string>
#include <system_error>

namespace quorbin::test {

class TMemoryDisk : public TDisk {
public:
    explicit TMemoryDisk(std::string bytes) : bytes_(std::move(bytes)) {}

    std::uint64_t Size() const override { return bytes_.size(); }
    std::error_code Read(std::uint64_t offset, std::span<char> bytes) const override;
    std::error_code Write(std::uint64_t offset, std::span<const char> bytes) override;
    std::error_code Flush() override;

    const std::string& Bytes() const { return bytes_; }
    std::string& Bytes() { return bytes_; }
    int Writes() const { return writes_; }
    int Flushes() const { return flushes_; }
    // Every write refused with EROFS, as a disk opened for reading only.
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
    // A read or write that reached past the end: the volume layer asked for
    // bytes outside the disk, which it must never do.
    bool OutOfBounds() const { return outOfBounds_; }

private:
    std::string bytes_;
    int writes_ = 0;
    int flushes_ = 0;
    bool readOnly_ = false;
    mutable bool outOfBounds_ = false;
};

enum class TFault {
    Fail,    // the write returns the error and writes nothing
    Partial, // the write puts down its first half, then returns the error
    Cut,     // this write and every later one vanish, each reported as done
};

// Counts the writes that reach `disk`; the `faultAt`-th (from 1) and, for a
// cut, all after it, meet the fault. 0 never faults.
class TFaultDisk : public TDisk {
public:
    TFaultDisk(TDisk& disk, TFault fault, int faultAt, std::error_code error = {})
        : disk_(disk), fault_(fault), faultAt_(faultAt), error_(error) {}

    std::uint64_t Size() const override { return disk_.Size(); }
    std::error_code Read(std::uint64_t offset, std::span<char> bytes) const override {
        return disk_.Read(offset, bytes);
    }
    std::error_code Write(std::uint64_t offset, std::span<const char> bytes) override;
    std::error_code Flush() override;

    int Writes() const { return writes_; }
    bool Faulted() const { return faultAt_ != 0 && writes_ >= faultAt_; }

private:
    TDisk& disk_;
    TFault fault_;
    int faultAt_;
    std::error_code error_;
    int writes_ = 0;
};

} // namespace quorbin::test
