// The disk inside an image file, opened for the volume layer: the image
// held against other programs, its container read by this program (raw,
// fixed and dynamic VHD, VDI, qcow2, VMDK) or, on Linux, by QEMU (VHDX).
#pragma once

#include "disk.h"
#include "disk_image_layout.h"
#include "image_lock.h"
#include "parent_disk.h"

#include <filesystem>
#include <memory>
#include <string>
#include <variant>

namespace quorbin {

struct TImageDisk {
    // Whatever must outlive the disk: the image's lock, QEMU's view. Listed
    // first, so that it goes after the disk.
    std::shared_ptr<const void> KeepAlive;
    std::unique_ptr<TDisk> Disk;
    TImageFormat Format = TImageFormat::Raw;
};

// The disk of `image`, for reading only or for reading and writing; or why
// not, naming the image. Nothing is written by the open itself. Another
// Quorbin that holds the image is waited for up to `wait`.
std::variant<TImageDisk, std::string>
OpenImageDisk(const std::filesystem::path& image, TImageAccess access,
              std::chrono::milliseconds wait = kFolderLockWait);

// The opener of the parents that the image `child` names: a name is taken
// as the image's own engines spell it, relative to the child's folder unless
// it is absolute, and opened for reading only, held as any image is. A
// parent that is the child itself or one of the images below it is refused
// as a loop before its lock is waited for; a chain of more than
// kMaxImageParents parents is refused.
inline constexpr int kMaxImageParents = 16;
TParentOpener ParentOpenerOf(const std::filesystem::path& child, std::chrono::milliseconds wait);

// The format of an open image file, from its first sector and its last.
std::variant<TImageFormat, std::error_code> ReadImageFormat(const TOpenFile& file);

// The refusal of a format this build cannot open without QEMU (VHDX on
// Windows), naming the format and what to do instead.
std::string ForeignFormatRefusal(TImageFormat format, const std::string& imageName);

// The image's name as messages quote it.
std::string QuotedImageName(const std::filesystem::path& image);

} // namespace quorbin
