// The store on a test volume: through a raw image file, opened as a user's
// image is opened, or straight over the volume's disk in memory with a
// chosen disk (a faulty one) in between. And the whole tree read back by
// mtools, the yardstick of what a save left of the other files.
#pragma once

#include "boot_store.h"
#include "disk.h"
#include "disk_image.h"
#include "tool_volumes.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <variant>

namespace quorbin::test {

class TVolumeImageFile {
public:
    // Writes the volume's bytes (without the guards) to an image file of its own.
    explicit TVolumeImageFile(TToolVolume& volume);

    const std::filesystem::path& Path() const { return path_; }
    std::string Bytes() const;
    // OpenDiskImage's store on the image, or its refusal.
    std::variant<TBootStore, std::string>
    OpenStore(TImageAccess access = TImageAccess::ReadWrite) const;
    // Whether the image file holds exactly the volume's bytes: nothing
    // written to it since it was made (or since ReadBack).
    bool HoldsTheVolume() const;
    // The image file's bytes put back into the volume, for mtools and
    // fsck.fat to see what the store wrote.
    void ReadBack();

private:
    TToolVolume& volume_;
    TScratchFolder scratch_;
    std::filesystem::path path_;
};

// The store over the volume, every read and write of it through `disk`,
// which lies over volume.Disk(). The volume is opened as OpenDiskImage
// opens one; a refusal fails the test and throws.
TBootStore StoreOverDisk(TToolVolume& volume, std::unique_ptr<TDisk> disk);

// Every file of the volume, folders searched through, read in one mcopy:
// path ("WINDOWS/WIN.INI") to bytes.
std::map<std::string, std::string> ReadTree(TToolVolume& volume);

} // namespace quorbin::test
