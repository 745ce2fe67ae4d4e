// A disk read and written in place in its container file.
#include "file_disk.h"

namespace quorbin {

std::error_code TFileDisk::Read(std::uint64_t offset, std::span<char> bytes) const {
    if (!InsideDisk(offset, bytes.size(), size_))
        return OutsideDisk();
    return file_->ReadAt(start_ + offset, bytes);
}

std::error_code TFileDisk::Write(std::uint64_t offset, std::span<const char> bytes) {
    if (!InsideDisk(offset, bytes.size(), size_))
        return OutsideDisk();
    return file_->WriteAt(start_ + offset, bytes);
}

} // namespace quorbin
