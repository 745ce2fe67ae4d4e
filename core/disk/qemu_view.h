// A raw view of a disk image in one of QEMU's formats (qcow2, VMDK, VHDX,
// and others the program reads itself): qemu-storage-daemon exports the image's disk as a
// plain file over FUSE, and writes to that file go back into the image in
// its own format. No root needed; QEMU locks the image as it always does.
// The daemon is a child of this process and ends with it.
#pragma once

#include "image_formats.h"
#include "image_lock.h"

#include <chrono>
#include <memory>
#include <string>
#include <variant>

namespace quorbin {

// How long the daemon is waited for; past either limit it is killed.
struct TQemuViewLimits {
    // To open the image and make the view.
    std::chrono::milliseconds Open = std::chrono::seconds(30);
    // To flush the image and end once asked to.
    std::chrono::milliseconds Stop = std::chrono::seconds(10);
};

class TQemuView {
public:
    // Starts the export, writable or read-only as `access` says; on
    // failure, a message naming the image: what to install, that it is in
    // use, that QEMU did not open it in time, or what QEMU said. `daemon` is
    // the program to run; empty for qemu-storage-daemon from the usual
    // program folders.
    static std::variant<std::shared_ptr<TQemuView>, std::string>
    Start(const std::string& image, const std::string& imageName, TImageFormat format,
          TImageAccess access, const TQemuViewLimits& limits = {}, const std::string& daemon = {});
    // Stops the export: QEMU flushes the image and lets it go. A daemon that
    // does not end within the stop limit is killed and its view unmounted.
    ~TQemuView();
    TQemuView(const TQemuView&) = delete;
    TQemuView& operator=(const TQemuView&) = delete;

    // The file that holds the disk's bytes while the view lives.
    const std::string& DiskPath() const { return diskPath_; }

private:
    TQemuView(std::string folder, std::string diskPath, int pid, std::chrono::milliseconds stop)
        : folder_(std::move(folder)), diskPath_(std::move(diskPath)), pid_(pid), stop_(stop) {}

    std::string folder_;
    std::string diskPath_;
    int pid_;
    std::chrono::milliseconds stop_;
};

} // namespace quorbin
