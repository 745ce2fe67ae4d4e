// The FAT tests' disks in memory and their faults.
#include "memory_disks.h"

#include <algorithm>

namespace quorbin::test {

std::error_code TMemoryDisk::Read(std::uint64_t offset, std::span<char> bytes) const {
    // Checking the offset first keeps the unsigned subtraction from wrapping, and no sum is formed
    // that could overflow. On 512 bytes, offset 500 takes 12 bytes but not 13, and offset 512
    // takes only an empty span.
    if (offset > bytes_.size() || bytes.size() > bytes_.size() - offset) {
        outOfBounds_ = true;
        return std::make_error_code(std::errc::invalid_argument);
    }
    std::copy_n(bytes_.data() + offset, bytes.size(), bytes.data());
    return {};
}

std::error_code TMemoryDisk::Write(std::uint64_t offset, std::span<const char> bytes) {
    ++writes_;
    // Tested before the read-only state, so a stray write is recorded even on a disk that refuses
    // writes.
    if (offset > bytes_.size() || bytes.size() > bytes_.size() - offset) {
        outOfBounds_ = true;
        return std::make_error_code(std::errc::invalid_argument);
    }
    if (readOnly_)
        return std::make_error_code(std::errc::read_only_file_system);
    std::copy(bytes.begin(), bytes.end(), bytes_.data() + offset);
    return {};
}

std::error_code TMemoryDisk::Flush() {
    ++flushes_;
    return {};
}

std::error_code TFaultDisk::Write(std::uint64_t offset, std::span<const char> bytes) {
    ++writes_;
    // With faultAt_ 3, writes 1 and 2 pass straight through.
    if (faultAt_ == 0 || writes_ < faultAt_)
        return disk_.Write(offset, bytes);
    switch (fault_) {
    case TFault::Cut:
        return {};
    case TFault::Fail:
        // Only this one write fails; later ones leave the switch and reach the disk, so a retry
        // can succeed.
        if (writes_ == faultAt_)
            return error_;
        break;
    case TFault::Partial:
        // Halving rounds down: 5 bytes leave 2, and 1 leaves none.
        if (writes_ == faultAt_) {
            // What reached the disk before the error is kept, as on a real one.
            (void)disk_.Write(offset, bytes.first(bytes.size() / 2));
            return error_;
        }
        break;
    }
    return disk_.Write(offset, bytes);
}

std::error_code TFaultDisk::Flush() {
    // After the cut, flushes vanish too and the wrapped disk does not count them.
    if (fault_ == TFault::Cut && Faulted())
        return {};
    return disk_.Flush();
}

} // namespace quorbin::test
