// Opening the boot volume of a disk image for the store: the partition finder
// over the disk's bytes, then mtools on the volume it chose.
#include "disk_image.h"

#include "boot_store.h"
#include "container_file.h"
#include "disk_image_layout.h"
#include "file_disk.h"
#include "image_disk.h"
#include "image_files.h"
#include "image_lock.h"
#include "qemu_view.h"
#include "vhd_disk.h"

#include <algorithm>

namespace quorbin {

namespace {

// The disk's bytes for the partition finder: read from the locked image
// itself, or from QEMU's view of it.
std::variant<std::unique_ptr<TDisk>, std::string>
FinderDisk(const std::shared_ptr<TImageLock>& lock, TImageFormat format,
           const std::string& imageName) {
    auto file =
        std::make_shared<TOpenContainerFile>(std::shared_ptr<const TOpenFile>(lock, &lock->File()));
    if (format == TImageFormat::FixedVhd) {
        auto disk = OpenVhdDisk(file);
        if (std::string* problem = std::get_if<std::string>(&disk))
            return imageName + " cannot be opened as a VHD: " + *problem;
        return std::move(std::get<std::unique_ptr<TDisk>>(disk));
    }
    std::uint64_t size = 0;
    if (std::error_code error = file->Size(size))
        return "Unable to read " + imageName + ": " + error.message();
    return std::unique_ptr<TDisk>(std::make_unique<TFileDisk>(file, 0, size));
}

std::variant<std::unique_ptr<TDisk>, std::string> ViewDisk(const TQemuView& view,
                                                           const std::string& imageName) {
    TOpenFile viewFile;
    if (std::error_code error = viewFile.Open(view.DiskPath(), TOpenOptions()))
        return "Unable to read " + imageName + ": " + error.message();
    std::uint64_t size = 0;
    if (std::error_code error = viewFile.Size(size))
        return "Unable to read " + imageName + ": " + error.message();
    auto file = std::make_shared<TOpenContainerFile>(
        std::make_shared<const TOpenFile>(std::move(viewFile)));
    return std::unique_ptr<TDisk>(std::make_unique<TFileDisk>(file, 0, size));
}

} // namespace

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
    return first.size() == kSectorSize && static_cast<unsigned char>(first[510]) == 0x55 &&
           static_cast<unsigned char>(first[511]) == 0xAA;
}

std::variant<std::unique_ptr<TDriveFiles>, std::string>
OpenDiskImage(const std::filesystem::path& image, std::optional<int> partition) {
    const std::string imageName = QuotedImageName(image);
    std::error_code error;
    if (!std::filesystem::is_regular_file(image, error))
        return imageName + " is not a disk image file";
    TImageFormat format = TImageFormat::Raw;
    {
        TOpenFile look;
        if (std::error_code failed = look.Open(image, TOpenOptions()))
            return "Unable to read " + imageName + ": " + failed.message();
        auto read = ReadImageFormat(look);
        if (std::error_code* failed = std::get_if<std::error_code>(&read))
            return "Unable to read " + imageName + ": " + failed->message();
        format = std::get<TImageFormat>(read);
    }

    // Raw bytes are written in place, under QEMU's kind of lock; any other
    // format through QEMU, which locks the image itself.
    std::shared_ptr<const void> keepAlive;
    std::string diskPath = image.string();
    std::variant<std::unique_ptr<TDisk>, std::string> disk;
    if (format == TImageFormat::Raw || format == TImageFormat::FixedVhd) {
        auto taken = TImageLock::Take(image, imageName, TImageAccess::ReadWrite);
        if (std::string* refused = std::get_if<std::string>(&taken))
            return std::move(*refused);
        auto lock = std::get<std::shared_ptr<TImageLock>>(taken);
        disk = FinderDisk(lock, format, imageName);
        keepAlive = lock;
    } else {
        auto view = TQemuView::Start(image.string(), imageName, format, TImageAccess::ReadWrite);
        if (std::string* failed = std::get_if<std::string>(&view))
            return std::move(*failed);
        auto started = std::get<std::shared_ptr<TQemuView>>(view);
        diskPath = started->DiskPath();
        disk = ViewDisk(*started, imageName);
        keepAlive = started;
    }
    if (std::string* failed = std::get_if<std::string>(&disk))
        return std::move(*failed);
    auto volumes = FindFatVolumes(*std::get<std::unique_ptr<TDisk>>(disk), partition, imageName);
    disk = std::string(); // the finder's bytes are read; mtools reads the rest
    if (std::string* failed = std::get_if<std::string>(&volumes))
        return std::move(*failed);

    for (const TFatVolume& volume : std::get<std::vector<TFatVolume>>(volumes)) {
        std::string where =
            volume.Partition == 0
                ? imageName
                : "partition " + std::to_string(volume.Partition) + " of " + imageName;
        std::string failed;
        std::unique_ptr<TImageFiles> files =
            TImageFiles::Create(diskPath, volume.Offset, where, keepAlive, failed);
        if (!files)
            return failed;
        if (files->HoldsSystemFile())
            return std::unique_ptr<TDriveFiles>(std::move(files));
        if (files->Hung())
            return "Unable to read " + where + ": " + files->Hung().message();
    }
    if (partition)
        return "partition " + std::to_string(*partition) + " of " + imageName + " holds no " +
               kSystemFileName;
    return imageName + " holds no " + kSystemFileName + " in any FAT volume";
}

} // namespace quorbin
