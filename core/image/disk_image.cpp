// Opening the boot volume of a disk image for the store: the image's disk,
// the partition finder over it, then our own FAT layer on the volume it
// chose.
#include "disk_image.h"

#include "byte_fields.h"
#include "disk_image_layout.h"
#include "fat_file_system.h"
#include "fat_files.h"
#include "image_disk.h"

#include <algorithm>

namespace quorbin {

bool LooksLikeDiskImage(const std::filesystem::path& image) {
    TOpenFile file;
    TOpenOptions options;
    options.RegularOnly = true;
    std::uint64_t size = 0;
    if (file.Open(image, options) || file.Size(size) || size == 0)
        return false;
    // A disk is whole sectors, whatever its first one holds: such a file is
    // taken for an image, and if it holds no FAT volume the open says so.
    if (size % kSectorSize == 0)
        return true;
    std::string first(static_cast<std::size_t>(std::min<std::uint64_t>(size, kSectorSize)), '\0');
    if (file.ReadAt(0, first))
        return false;
    if (DetectImageFormat(first, {}) != TImageFormat::Raw)
        return true;
    return HasBootSignature(first);
}

std::string DamagedVolumeMessage(const std::string& where, const std::string& damage) {
    return where + " is damaged: " + damage +
           ". Nothing was written; run a disk check on it (ScanDisk in Windows, fsck.fat on "
           "Linux), then try again";
}

std::variant<std::unique_ptr<TDriveFiles>, std::string>
OpenDiskImage(const std::filesystem::path& image, std::optional<int> partition, TImageAccess access,
              std::string_view systemFile) {
    const std::string imageName = QuotedImageName(image);
    std::error_code error;
    if (!std::filesystem::is_regular_file(image, error))
        return imageName + " is not a disk image file";
    auto opened = OpenImageDisk(image, access);
    if (std::string* failed = std::get_if<std::string>(&opened))
        return std::move(*failed);
    auto disk = std::make_shared<TImageDisk>(std::move(std::get<TImageDisk>(opened)));

    auto volumes = FindFatVolumes(*disk->Disk, partition, imageName, access);
    if (std::string* failed = std::get_if<std::string>(&volumes))
        return std::move(*failed);
    std::string firstProblem;
    for (const TFatVolume& volume : std::get<std::vector<TFatVolume>>(volumes)) {
        std::string where =
            volume.Partition == 0
                ? imageName
                : "partition " + std::to_string(volume.Partition) + " of " + imageName;
        auto fat = TFatFileSystem::Open(*disk->Disk, volume.Offset, where);
        if (std::string* problem = std::get_if<std::string>(&fat)) {
            // A damaged volume beside the one that holds the system file is
            // not ours to refuse; it is said only when no volume will do.
            if (firstProblem.empty())
                firstProblem = std::move(*problem);
            continue;
        }
        std::unique_ptr<TFatFileSystem> files = std::move(std::get<0>(fat));
        if (!files->HoldsOrAwaits(systemFile))
            continue;
        // A volume to be written is checked whole first, so that the refusal
        // names the damage; reading needs only the file's own chain.
        if (access == TImageAccess::ReadWrite) {
            std::string damage;
            if (std::error_code error = files->Check(damage))
                return "Unable to read " + where + ": " + error.message();
            if (!damage.empty())
                return DamagedVolumeMessage(where, damage);
        }
        return std::make_unique<TFatFiles>(disk, std::move(files), std::move(where));
    }
    if (!firstProblem.empty())
        return firstProblem;
    if (partition)
        return "partition " + std::to_string(*partition) + " of " + imageName + " holds no " +
               std::string(systemFile);
    return imageName + " holds no " + std::string(systemFile) + " in any FAT volume";
}

} // namespace quorbin
