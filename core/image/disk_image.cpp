#include "disk_image.h"

#include "boot_store.h"
#include "disk_image_layout.h"
#include "image_files.h"
#include "image_lock.h"
#include "qemu_view.h"

#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorbin {

namespace {

// Bytes of the open image, shorter past its end or on an error.
std::string ReadAt(int fd, std::uint64_t offset, std::size_t length) {
    std::string bytes(length, '\0');
    std::size_t filled = 0;
    while (filled < length) {
        const ssize_t got = ::pread(fd, bytes.data() + filled, length - filled,
                                    static_cast<off_t>(offset + filled));
        if (got <= 0)
            break; // an error reads as the end: what was not read is not a volume
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    return bytes;
}

std::string Quoted(const std::filesystem::path& path) {
    std::string text = "'";
    text += path.string();
    text += "'";
    return text;
}

// The container format, from the first sector and a VHD's footer.
TImageFormat FormatOf(const std::filesystem::path& image) {
    const int fd = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return TImageFormat::Raw; // found unreadable when it is opened
    struct stat status {};
    const std::uint64_t size =
        ::fstat(fd, &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
    const std::string first = ReadAt(fd, 0, kSectorSize);
    const std::string last =
        size >= kSectorSize ? ReadAt(fd, size - kSectorSize, kSectorSize) : std::string();
    ::close(fd); // only read
    return DetectImageFormat(first, last);
}

} // namespace

bool LooksLikeDiskImage(const std::filesystem::path& image) {
    std::ifstream in(image, std::ios::binary);
    std::string first(kSectorSize, '\0');
    if (!in.read(first.data(), static_cast<std::streamsize>(first.size())))
        return false;
    if (DetectImageFormat(first, {}) != TImageFormat::Raw)
        return true;
    return static_cast<unsigned char>(first[510]) == 0x55 &&
           static_cast<unsigned char>(first[511]) == 0xAA;
}

std::variant<std::unique_ptr<TDriveFiles>, std::string>
OpenDiskImage(const std::filesystem::path& image, std::optional<int> partition) {
    const std::string imageName = Quoted(image);
    std::error_code error;
    if (!std::filesystem::is_regular_file(image, error))
        return imageName + " is not a disk image file";
    const TImageFormat format = FormatOf(image);

    // Raw bytes are written in place, under QEMU's kind of lock; any other
    // format through QEMU, which locks the image itself.
    std::shared_ptr<const void> keepAlive;
    std::string disk = image.string();
    if (format == TImageFormat::Raw || format == TImageFormat::FixedVhd) {
        auto lock = std::make_shared<TImageLock>(image.string(), imageName);
        if (!lock->Held())
            return lock->Error();
        keepAlive = lock;
    } else {
        auto view = TQemuView::Start(image.string(), imageName, format);
        if (std::string* failed = std::get_if<std::string>(&view))
            return std::move(*failed);
        disk = std::get<std::shared_ptr<TQemuView>>(view)->DiskPath();
        keepAlive = std::get<std::shared_ptr<TQemuView>>(view);
    }

    const int fd = ::open(disk.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "Unable to read " + imageName;
    struct stat status {};
    const std::uint64_t fileSize =
        ::fstat(fd, &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
    // A fixed VHD is the disk's bytes followed by a one-sector footer.
    const std::uint64_t diskSize = format == TImageFormat::FixedVhd && fileSize >= kSectorSize
                                       ? fileSize - kSectorSize
                                       : fileSize;
    auto volumes = FindFatVolumes(
        [&](std::uint64_t offset, std::size_t length) {
            if (offset >= diskSize)
                return std::string();
            return ReadAt(
                fd, offset,
                static_cast<std::size_t>(std::min<std::uint64_t>(length, diskSize - offset)));
        },
        diskSize, partition, imageName);
    ::close(fd); // only read
    if (std::string* failed = std::get_if<std::string>(&volumes))
        return std::move(*failed);

    for (const TFatVolume& volume : std::get<std::vector<TFatVolume>>(volumes)) {
        std::string where =
            volume.Partition == 0
                ? imageName
                : "partition " + std::to_string(volume.Partition) + " of " + imageName;
        std::string failed;
        std::unique_ptr<TImageFiles> files =
            TImageFiles::Create(disk, volume.Offset, where, keepAlive, failed);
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
