// The bytes of a disk, read and written at positions: an image file, the
// disk inside a VHD, the raw view QEMU gives of its other formats. The FAT
// volume layer reads and writes through this and nothing else, so that it
// runs the same over every container and on every platform.
#pragma once

#include <cstdint>
#include <span>
#include <system_error>

namespace quorbin {

class TDisk {
public:
    virtual ~TDisk() = default;

    // The disk's length in bytes.
    virtual std::uint64_t Size() const = 0;

    // Exactly bytes.size() bytes at `offset`, or the reason they could not
    // be read; a range past the end of the disk is an error, never a short
    // read taken for zeros.
    virtual std::error_code Read(std::uint64_t offset, std::span<char> bytes) const = 0;

    // Exactly bytes.size() bytes at `offset`, or the reason they could not
    // be written (some may have been). A range past the end is an error.
    virtual std::error_code Write(std::uint64_t offset, std::span<const char> bytes) = 0;

    // Everything written so far reaches the medium before this returns.
    virtual std::error_code Flush() = 0;
};

} // namespace quorbin
