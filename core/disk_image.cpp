/*
 * Opens an image file and returns the first volume in it that holds the system file. The image is
 * locked first, and what this code reads itself goes through the lock's descriptor. The format is
 * judged from the first and last sectors, which also settles where the disk's bytes end; the
 * volumes found within them are then tried in turn. The lock is handed on to the returned files,
 * and a failure comes back as a message instead.
 */
#include "disk_image.h"

#include "boot_store.h"
#include "disk_image_layout.h"
#include "image_files.h"
#include "image_lock.h"

#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace quorbin {

namespace {

// Bytes of the open image, shorter past its end or on an error.
std::string ReadAt(int fd, std::uint64_t offset, std::size_t length) {
    std::string bytes(length, '\0');
    std::size_t filled = 0;
    // pread may deliver less than was asked, so each turn goes on where the last one ended: 512
    // bytes may come as 200 and then 312.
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

} // namespace

bool LooksLikeDiskImage(const std::filesystem::path& image) {
    std::ifstream in(image, std::ios::binary);
    std::string first(kSectorSize, '\0');
    // A file shorter than one sector fails this read and is no image.
    if (!in.read(first.data(), static_cast<std::streamsize>(first.size())))
        return false;
    // With no last sector given, a fixed VHD counts as raw here and has to pass by the boot
    // signature below.
    if (DetectImageFormat(first, {}) != TImageFormat::Raw)
        return true;
    return static_cast<unsigned char>(first[510]) == 0x55 &&
           static_cast<unsigned char>(first[511]) == 0xAA;
}

std::variant<std::unique_ptr<TDriveFiles>, std::string>
OpenDiskImage(const std::filesystem::path& image, std::optional<int> partition) {
    const std::string imageName = Quoted(image);
    auto lock = std::make_shared<TImageLock>(image.string(), imageName);
    if (!lock->Held())
        return lock->Error();
    struct stat status {};
    // The check asks the descriptor, not the path, so it speaks of the very file that is locked.
    if (::fstat(lock->Descriptor(), &status) != 0 || !S_ISREG(status.st_mode))
        return imageName + " is not a disk image file";
    const std::uint64_t fileSize = static_cast<std::uint64_t>(status.st_size);
    const std::string first = ReadAt(lock->Descriptor(), 0, kSectorSize);
    // A file under one sector has no last sector, and the subtraction would wrap round.
    const std::string last = fileSize >= kSectorSize
                                 ? ReadAt(lock->Descriptor(), fileSize - kSectorSize, kSectorSize)
                                 : std::string();
    const TImageFormat format = DetectImageFormat(first, last);
    if (format != TImageFormat::Raw && format != TImageFormat::FixedVhd)
        return imageName + " is a " + std::string(FormatName(format)) +
               " image, which this program opens only through QEMU";
    // A fixed VHD is the disk's bytes followed by a one-sector footer.
    const std::uint64_t diskSize =
        format == TImageFormat::FixedVhd ? fileSize - kSectorSize : fileSize;
    const int fd = lock->Descriptor();
    auto volumes = FindFatVolumes(
        [&](std::uint64_t offset, std::size_t length) {
            // Reads stop at the disk's end, so a VHD footer is never taken for disk data. Testing
            // the offset first keeps the subtraction below from wrapping: with 1000 bytes left, a
            // request for 4096 gets 1000.
            if (offset >= diskSize)
                return std::string();
            return ReadAt(
                fd, offset,
                static_cast<std::size_t>(std::min<std::uint64_t>(length, diskSize - offset)));
        },
        diskSize, partition, imageName);
    if (std::string* error = std::get_if<std::string>(&volumes))
        return std::move(*error);

    for (const TFatVolume& volume : std::get<std::vector<TFatVolume>>(volumes)) {
        std::string where =
            volume.Partition == 0
                ? imageName
                : "partition " + std::to_string(volume.Partition) + " of " + imageName;
        std::string error;
        std::unique_ptr<TImageFiles> files =
            TImageFiles::Create(image.string(), volume.Offset, where, lock, nullptr, error);
        if (!files)
            return error;
        // The first volume with the system file wins, so the order of the list decides between two
        // that hold one.
        if (files->HoldsSystemFile())
            return std::unique_ptr<TDriveFiles>(std::move(files));
    }
    if (partition)
        return "partition " + std::to_string(*partition) + " of " + imageName + " holds no " +
               kSystemFileName;
    return imageName + " holds no " + kSystemFileName + " in any FAT volume";
}

} // namespace quorbin
