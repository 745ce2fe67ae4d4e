// QEMU's image locks, taken the way QEMU takes them: our own first, then a
// look for conflicting ones of others, so that of two programs starting at
// once at least one sees the other.
#include "image_lock.h"

#include "folder_lock.h"

#include <array>
#include <cerrno>
#include <span>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace quorbin {

namespace {

constexpr off_t kUsesBase = 100;
constexpr off_t kForbidsBase = 200;
constexpr off_t kReading = 0;
constexpr off_t kWriting = 1;

struct TLockPlan {
    // Bytes we hold a shared lock on.
    std::span<const off_t> Held;
    // Bytes nobody else may hold any lock on.
    std::span<const off_t> FreeOfOthers;
};

// A writer: we read and write, and nobody else may write.
constexpr std::array<off_t, 3> kWriterHeld = {kUsesBase + kReading, kUsesBase + kWriting,
                                              kForbidsBase + kWriting};
// Nobody writes, nobody forbids our reading or writing.
constexpr std::array<off_t, 3> kWriterFree = {kUsesBase + kWriting, kForbidsBase + kReading,
                                              kForbidsBase + kWriting};
// A reader: we read, and nobody may write while we do (what is shown must
// be one state of the disk, not one changing underneath).
constexpr std::array<off_t, 2> kReaderHeld = {kUsesBase + kReading, kForbidsBase + kWriting};
// Nobody writes, nobody forbids our reading.
constexpr std::array<off_t, 2> kReaderFree = {kUsesBase + kWriting, kForbidsBase + kReading};

TLockPlan PlanFor(TImageAccess access) {
    if (access == TImageAccess::ReadWrite)
        return {kWriterHeld, kWriterFree};
    return {kReaderHeld, kReaderFree};
}

struct flock OneByte(short type, off_t byte) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    return lock;
}

std::error_code LastError() {
    return {errno, std::generic_category()};
}

bool IsHeldByOther(std::error_code error) {
    return error == std::errc::resource_unavailable_try_again ||
           error == std::errc::permission_denied;
}

} // namespace

std::variant<std::shared_ptr<TImageLock>, std::string>
TImageLock::Take(const std::filesystem::path& image, const std::string& imageName,
                 TImageAccess access, std::chrono::milliseconds wait) {
    TOpenFile file;
    TOpenOptions options;
    options.Access = access == TImageAccess::ReadWrite ? TFileAccess::ReadWrite : TFileAccess::Read;
    options.RegularOnly = true;
    if (std::error_code error = file.Open(image, options))
        return "Unable to open " + imageName +
               (access == TImageAccess::ReadWrite ? " for writing: " : " for reading: ") +
               error.message();
    // Another Quorbin that holds the image is waited for, as on a folder: its
    // --set or save ends in moments. QEMU's locks (below) do not wait, since an
    // emulator holds an image for as long as it runs. The two kinds of lock are
    // apart on Linux, so this one is never seen by QEMU.
    const TLockKind kind =
        access == TImageAccess::ReadWrite ? TLockKind::Exclusive : TLockKind::Shared;
    if (AwaitFlock(file, kind, wait))
        return InUseMessage(imageName);
    const TLockPlan plan = PlanFor(access);
    auto unableToLock = [&](std::error_code error) {
        return "Unable to lock " + imageName + ": " + error.message();
    };
    for (off_t byte : plan.Held) {
        struct flock lock = OneByte(F_RDLCK, byte);
        if (::fcntl(file.Native(), F_OFD_SETLK, &lock) != 0) {
            const std::error_code error = LastError();
            // Closing the file drops the locks already taken.
            return IsHeldByOther(error) ? InUseMessage(imageName) : unableToLock(error);
        }
    }
    for (off_t byte : plan.FreeOfOthers) {
        // A write lock would conflict with anyone's lock on the byte but our
        // own: the probe finds only others.
        struct flock probe = OneByte(F_WRLCK, byte);
        if (::fcntl(file.Native(), F_OFD_GETLK, &probe) != 0)
            return unableToLock(LastError());
        if (probe.l_type != F_UNLCK)
            return InUseMessage(imageName);
    }
    return std::shared_ptr<TImageLock>(new TImageLock(std::move(file), access));
}

} // namespace quorbin
