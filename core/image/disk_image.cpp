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
#include <memory>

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

namespace {

std::string VolumeName(int partition, const std::string& imageName) {
    return partition == 0 ? imageName
                          : "partition " + std::to_string(partition) + " of " + imageName;
}

// The volume that an open takes: the finder's volumes in its order, the
// first that opens and holds (or awaits) the system file. What the open and
// the listing's mark both rest on.
struct TChosenVolume {
    std::unique_ptr<TFatFileSystem> Files;
    std::string Where;
    int Partition = 0;
};

std::variant<TChosenVolume, std::string> ChooseVolume(TDisk& disk, std::optional<int> partition,
                                                      const std::string& imageName,
                                                      TImageAccess access,
                                                      std::string_view systemFile) {
    auto volumes = FindFatVolumes(disk, partition, imageName, access);
    if (std::string* failed = std::get_if<std::string>(&volumes))
        return std::move(*failed);
    std::string firstProblem;
    for (const TFatVolume& volume : std::get<std::vector<TFatVolume>>(volumes)) {
        std::string where = VolumeName(volume.Partition, imageName);
        auto fat = TFatFileSystem::Open(disk, volume.Offset, where);
        if (std::string* problem = std::get_if<std::string>(&fat)) {
            // A damaged volume beside the one that holds the system file is
            // not ours to refuse; it is said only when no volume will do.
            if (firstProblem.empty())
                firstProblem = std::move(*problem);
            continue;
        }
        std::unique_ptr<TFatFileSystem> files = std::move(std::get<0>(fat));
        if (files->HoldsOrAwaits(systemFile))
            return TChosenVolume{std::move(files), std::move(where), volume.Partition};
    }
    if (!firstProblem.empty())
        return firstProblem;
    if (partition)
        return VolumeName(*partition, imageName) + " holds no " + std::string(systemFile);
    return imageName + " holds no " + std::string(systemFile) + " in any FAT volume";
}

// The image's disk, for the open and the listing; or why not.
std::variant<std::shared_ptr<TImageDisk>, std::string>
OpenDiskOfImage(const std::filesystem::path& image, TImageAccess access) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(image, error))
        return QuotedImageName(image) + " is not a disk image file";
    auto opened = OpenImageDisk(image, access);
    if (std::string* failed = std::get_if<std::string>(&opened))
        return std::move(*failed);
    return std::make_shared<TImageDisk>(std::move(std::get<TImageDisk>(opened)));
}

// Whether the root holds the system file itself, or only the complete new
// one that an older kind of save left waiting for its name.
TSystemFilePresence SystemFileIn(const TFatFileSystem& files, std::string_view systemFile) {
    auto names = files.RootNames();
    const auto* present = std::get_if<std::vector<std::string>>(&names);
    if (!present)
        return TSystemFilePresence::Unreadable;
    const std::optional<TShortName> stored = ToShortName(systemFile);
    if (stored &&
        std::find(present->begin(), present->end(), ShortNameText(*stored)) != present->end())
        return TSystemFilePresence::Held;
    return files.HoldsOrAwaits(systemFile) ? TSystemFilePresence::Waiting
                                           : TSystemFilePresence::Missing;
}

// What a partition (or the disk without a table) holds, as its own boot
// sector and root say.
void DescribeVolume(TDisk& disk, std::uint64_t offset, std::uint64_t length, bool fatType,
                    std::string_view systemFile, TListedPartition& listed) {
    if (offset >= disk.Size() || disk.Size() - offset < length) {
        listed.NoFatVolume = "damaged: it reaches past the end of the image";
        return;
    }
    std::string boot(kSectorSize, '\0');
    if (std::error_code error = disk.Read(offset, boot)) {
        listed.NoFatVolume = "unreadable: " + error.message();
        return;
    }
    if (!FatVolumeLength(boot)) {
        listed.NoFatVolume = fatType ? "damaged: it has no FAT boot sector" : "none";
        return;
    }
    const std::string where = "the volume";
    auto fat = TFatFileSystem::Open(disk, offset, where);
    if (std::string* problem = std::get_if<std::string>(&fat)) {
        const std::string prefix = where + std::string(kUnusableVolume);
        listed.NoFatVolume = problem->starts_with(prefix)
                                 ? "damaged: " + problem->substr(prefix.size())
                                 : "unreadable: " + *problem;
        return;
    }
    const TFatFileSystem& files = *std::get<0>(fat);
    listed.FatType = files.Type();
    if (files.Length() > length)
        listed.NoFatVolume = "damaged: the volume is larger than its partition";
    auto label = files.RootLabel();
    if (const std::string* text = std::get_if<std::string>(&label))
        listed.Label = *text;
    listed.SystemFile = SystemFileIn(files, systemFile);
}

} // namespace

std::variant<std::unique_ptr<TDriveFiles>, std::string>
OpenDiskImage(const std::filesystem::path& image, std::optional<int> partition, TImageAccess access,
              std::string_view systemFile) {
    auto opened = OpenDiskOfImage(image, access);
    if (std::string* failed = std::get_if<std::string>(&opened))
        return std::move(*failed);
    std::shared_ptr<TImageDisk> disk = std::get<std::shared_ptr<TImageDisk>>(opened);
    auto chosen = ChooseVolume(*disk->Disk, partition, QuotedImageName(image), access, systemFile);
    if (std::string* failed = std::get_if<std::string>(&chosen))
        return std::move(*failed);
    TChosenVolume& volume = std::get<TChosenVolume>(chosen);
    // A volume to be written is checked whole first, so that the refusal
    // names the damage; reading needs only the file's own chain.
    if (access == TImageAccess::ReadWrite) {
        std::string damage;
        if (std::error_code error = volume.Files->Check(damage))
            return "Unable to read " + volume.Where + ": " + error.message();
        if (!damage.empty())
            return DamagedVolumeMessage(volume.Where, damage);
    }
    return std::make_unique<TFatFiles>(disk, std::move(volume.Files), std::move(volume.Where));
}

std::variant<TPartitionListing, std::string>
ListDiskImagePartitions(const std::filesystem::path& image, std::string_view systemFile) {
    auto opened = OpenDiskOfImage(image, TImageAccess::Read);
    if (std::string* failed = std::get_if<std::string>(&opened))
        return std::move(*failed);
    TDisk& disk = *std::get<std::shared_ptr<TImageDisk>>(opened)->Disk;
    const std::string imageName = QuotedImageName(image);
    auto layout = ReadDiskLayout(disk, imageName);
    if (std::string* failed = std::get_if<std::string>(&layout))
        return std::move(*failed);
    const TDiskLayout& found = std::get<TDiskLayout>(layout);

    TPartitionListing listing;
    if (found.UnpartitionedVolume) {
        TListedPartition& listed = listing.Partitions.emplace_back();
        listed.Length = *found.UnpartitionedVolume;
        DescribeVolume(disk, 0, listed.Length, true, systemFile, listed);
    }
    for (const TTablePartition& partition : found.Partitions) {
        TListedPartition& listed = listing.Partitions.emplace_back();
        listed.Number = partition.Number;
        listed.Type = partition.Type;
        listed.Active = partition.Active;
        listed.Extended = partition.Extended;
        listed.Length = partition.Length;
        if (!partition.Extended)
            DescribeVolume(disk, partition.Offset, partition.Length,
                           IsFatPartitionType(partition.Type), systemFile, listed);
    }
    // The mark is what the open without a partition takes, by the same code.
    auto chosen = ChooseVolume(disk, std::nullopt, imageName, TImageAccess::Read, systemFile);
    if (const TChosenVolume* volume = std::get_if<TChosenVolume>(&chosen)) {
        for (TListedPartition& listed : listing.Partitions)
            listed.Opened = !listed.Extended && listed.Number == volume->Partition;
    } else {
        listing.NoneOpened = std::get<std::string>(chosen);
    }
    return listing;
}

} // namespace quorbin
