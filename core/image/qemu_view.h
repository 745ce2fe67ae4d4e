// A raw view of a disk image in one of QEMU's formats (qcow2, VDI, VMDK,
// VHDX, dynamic VHD): qemu-storage-daemon exports the image's disk as a
// plain file over FUSE, and writes to that file go back into the image in
// its own format. No root needed; QEMU locks the image as it always does.
// The daemon is a child of this process and ends with it.
#pragma once

#include "disk_image_layout.h"
#include "image_lock.h"

#include <memory>
#include <string>
#include <variant>

namespace quorbin {

class TQemuView {
public:
    // Starts the export, writable or read-only as `access` says; on
    // failure, a message naming the image: what to install, that it is in
    // use, or what QEMU said.
    static std::variant<std::shared_ptr<TQemuView>, std::string> Start(const std::string& image,
                                                                       const std::string& imageName,
                                                                       TImageFormat format,
                                                                       TImageAccess access);
    ~TQemuView(); // stops the export: QEMU flushes the image and lets it go
    TQemuView(const TQemuView&) = delete;
    TQemuView& operator=(const TQemuView&) = delete;

    // The file that holds the disk's bytes while the view lives.
    const std::string& DiskPath() const { return diskPath_; }

private:
    TQemuView(std::string folder, std::string diskPath, int pid)
        : folder_(std::move(folder)), diskPath_(std::move(diskPath)), pid_(pid) {}

    std::string folder_;
    std::string diskPath_;
    int pid_;
};

} // namespace quorbin
