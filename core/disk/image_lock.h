// The image file held open against other programs while it is edited or
// shown. On Linux, the byte-range locks by which QEMU marks a disk image it
// has open: a shared lock on byte 100 + n says "I use permission n", one on
// byte 200 + n says "nobody else may have permission n" (n = 0 reading,
// 1 writing). They are open-file-description locks: they hold for as long
// as the file stays open. On Windows, the share mode of the open itself.
#pragma once

#include "folder_lock.h"
#include "image_access.h"
#include "open_file.h"

#include <chrono>

#include <filesystem>
#include <memory>
#include <string>
#include <variant>

namespace quorbin {

class TImageLock {
public:
    // Opens the image for `access` and holds it: for writing, nobody else
    // may write or be writing; for reading, nobody else may write or be
    // writing either, and write access to the file is not needed. A program
    // that starts at the same moment cannot slip between the check and the
    // hold: our locks are taken first, then those of others looked for, and
    // ours dropped again when there are any. On failure, why, naming the
    // image as `imageName`: "… is in use by another program" when another
    // program stands in the way.
    // Another Quorbin that holds the image is waited for up to `wait`
    // (Linux; Windows cannot tell it from an emulator). On Linux an image
    // to be written is also refused while a loop device reads it or another
    // process has it open for writing ("… is attached to /dev/loop0").
    static std::variant<std::shared_ptr<TImageLock>, std::string>
    Take(const std::filesystem::path& image, const std::string& imageName, TImageAccess access,
         std::chrono::milliseconds wait = kFolderLockWait);

#ifndef _WIN32
    // The container of an image in one of QEMU's formats, held before QEMU's
    // daemon is started and for as long as its view lives: another Quorbin
    // is waited for as above, an image that QEMU or another program holds
    // is refused alike; QEMU's own locks are left for the daemon to take.
    // File() is not open: the daemon opens the image itself.
    static std::variant<std::shared_ptr<TImageLock>, std::string>
    TakeForQemu(const std::filesystem::path& image, const std::string& imageName,
                TImageAccess access, std::chrono::milliseconds wait = kFolderLockWait);
#endif

    TImageLock(const TImageLock&) = delete;
    TImageLock& operator=(const TImageLock&) = delete;

    // The open image, for reading and (with ReadWrite) writing; the locks
    // live as long as it stays open.
    const TOpenFile& File() const {
        return file_;
    }
    TImageAccess Access() const {
        return access_;
    }

private:
    TImageLock(TOpenFile turn, TOpenFile file, TImageAccess access)
        : turn_(std::move(turn)), file_(std::move(file)), access_(access) {}

    // Holds our flock (Linux), opened for reading only, so that a Quorbin
    // that waits for its turn has the image open for no writing: another
    // that looks for writers then does not take it for one. Closed after
    // the file, so that whoever gets the turn next finds it closed.
    TOpenFile turn_;
    TOpenFile file_;
    TImageAccess access_;
};

// The message when another program holds the image.
inline std::string InUseMessage(const std::string& imageName) {
    return imageName + " is in use by another program";
}

} // namespace quorbin
