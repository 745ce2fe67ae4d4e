// Until the volume layer of our own replaces mtools in OpenDiskImage, the
// Windows build has no way into a disk image's files: an image is still
// recognised, so that it is named as one, and its open says it cannot be
// done. This file goes once OpenDiskImage builds on Windows.
#include "disk_image.h"

#include "disk_image_layout.h"
#include "image_disk.h"
#include "open_file.h"

#include <algorithm>

namespace quorbin {

bool LooksLikeDiskImage(const std::filesystem::path& image) {
    TOpenFile file;
    TOpenOptions options;
    options.RegularOnly = true;
    std::uint64_t size = 0;
    if (file.Open(image, options) || file.Size(size) || size == 0)
        return false;
    if (size % kSectorSize == 0)
        return true;
    std::string first(static_cast<std::size_t>(std::min<std::uint64_t>(size, kSectorSize)), '\0');
    if (file.ReadAt(0, first))
        return false;
    return DetectImageFormat(first, {}) != TImageFormat::Raw;
}

std::variant<std::unique_ptr<TDriveFiles>, std::string>
OpenDiskImage(const std::filesystem::path& image, std::optional<int>) {
    return QuotedImageName(image) + " is a disk image, which this build cannot open yet";
}

} // namespace quorbin
