/*
 * Opens a resolved target as a TBootStore, over a folder or over the files of an image.
 */
#include "drive_store.h"

#include "disk_image.h"

namespace quorbin {

std::variant<TBootStore, std::string>
OpenDriveStore(const TDriveTarget& target, std::optional<int> partition, TImageAccess access) {
    if (target.Folder)
        return TBootStore(*target.Folder);
    // Image is dereferenced unchecked, so the target must be a resolved one.
    auto files = OpenDiskImage(*target.Image, partition, access, kSystemFileName);
    if (std::string* error = std::get_if<std::string>(&files))
        return std::move(*error);
    return TBootStore(std::move(std::get<std::unique_ptr<TDriveFiles>>(files)));
}

} // namespace quorbin
