// Opening the boot volume of a disk image as the root of a Windows drive.
#pragma once

#include "drive_files.h"
#include "image_lock.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quorbin {

// Whether the file starts like a disk image that this program could open: a
// container format it knows, a partition table or a FAT boot sector. Reads
// the first sector only; writes nothing.
bool LooksLikeDiskImage(const std::filesystem::path& image);

// The refusal of a volume to be written whose check found `damage`.
std::string DamagedVolumeMessage(const std::string& where, const std::string& damage);

// The FAT volume of `image` whose root holds `systemFile`: with
// `partition`, that partition; else the active FAT partition, else the first
// FAT partition holding it; an image without a partition table is the
// volume itself. For reading only, or for reading and writing: then the
// image stays held against other writers while the returned files live. On
// failure, a message naming the image; nothing has been written.
std::variant<std::unique_ptr<TDriveFiles>, std::string>
OpenDiskImage(const std::filesystem::path& image, std::optional<int> partition, TImageAccess access,
              std::string_view systemFile);

} // namespace quorbin
