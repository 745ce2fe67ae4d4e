// The image held while it is open: first our flock, the turn among
// Quorbins, waited for; then QEMU's image locks, taken the way QEMU takes
// them: our own first, then a look for conflicting ones of others, so that
// of two programs starting at once at least one sees the other; last, for
// writing, the holders that take no lock (loop devices, other writers).
#include "image_lock.h"

#include "folder_lock.h"
#include "image_lock_holders.h"

#include <array>
#include <cerrno>
#include <optional>
#include <span>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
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

std::string UnableToLock(const std::string& imageName, std::error_code error) {
    return "Unable to lock " + imageName + ": " + error.message();
}

// The image opened for reading, once this process has its turn: another
// Quorbin that holds the image is waited for, as on a folder, since its
// --set or save ends in moments. QEMU's locks do not wait, since an
// emulator holds an image for as long as it runs. The two kinds of lock
// are apart on Linux, so this one is never seen by QEMU.
std::variant<TOpenFile, std::string> AwaitTurn(const std::filesystem::path& image,
                                               const std::string& imageName, TImageAccess access,
                                               std::chrono::milliseconds wait) {
    TOpenFile turn;
    TOpenOptions options;
    options.RegularOnly = true;
    if (std::error_code error = turn.Open(image, options))
        return "Unable to open " + imageName + " for reading: " + error.message();
    const TLockKind kind =
        access == TImageAccess::ReadWrite ? TLockKind::Exclusive : TLockKind::Shared;
    if (AwaitFlock(turn, kind, wait))
        return InUseMessage(imageName);
    return turn;
}

// Whether another program holds one of QEMU's locks that `plan` needs
// free. A write lock would conflict with anyone's lock on the byte but our
// own: the probe finds only others.
std::variant<bool, std::error_code> QemuLocksOfOthers(const TOpenFile& file,
                                                      const TLockPlan& plan) {
    for (off_t byte : plan.FreeOfOthers) {
        struct flock probe = OneByte(F_WRLCK, byte);
        if (::fcntl(file.Native(), F_OFD_GETLK, &probe) != 0)
            return LastError();
        if (probe.l_type != F_UNLCK)
            return true;
    }
    return false;
}

// What else stands in the way of `access`, after QEMU's locks: for
// writing, a loop device or another process writing the image.
std::optional<std::string> OtherHolder(const TOpenFile& file, const std::string& imageName,
                                       TImageAccess access) {
    if (access != TImageAccess::ReadWrite)
        return std::nullopt; // a reader beside them changes nothing of theirs
    if (std::optional<std::string> holder = FindImageHolder(file))
        return imageName + " " + *holder;
    return std::nullopt;
}

bool SameFile(const TOpenFile& one, const TOpenFile& other) {
    struct stat first {
    }, second{};
    return ::fstat(one.Native(), &first) == 0 && ::fstat(other.Native(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

} // namespace

std::variant<std::shared_ptr<TImageLock>, std::string>
TImageLock::Take(const std::filesystem::path& image, const std::string& imageName,
                 TImageAccess access, std::chrono::milliseconds wait) {
    auto turn = AwaitTurn(image, imageName, access, wait);
    if (std::string* refused = std::get_if<std::string>(&turn))
        return std::move(*refused);
    TOpenFile file;
    TOpenOptions options;
    options.Access = access == TImageAccess::ReadWrite ? TFileAccess::ReadWrite : TFileAccess::Read;
    options.RegularOnly = true;
    if (std::error_code error = file.Open(image, options))
        return "Unable to open " + imageName +
               (access == TImageAccess::ReadWrite ? " for writing: " : " for reading: ") +
               error.message();
    if (!SameFile(std::get<TOpenFile>(turn), file))
        return imageName + " was replaced by another file while it was being opened";
    const TLockPlan plan = PlanFor(access);
    for (off_t byte : plan.Held) {
        struct flock lock = OneByte(F_RDLCK, byte);
        if (::fcntl(file.Native(), F_OFD_SETLK, &lock) != 0) {
            const std::error_code error = LastError();
            // Closing the file drops the locks already taken.
            return IsHeldByOther(error) ? InUseMessage(imageName) : UnableToLock(imageName, error);
        }
    }
    auto others = QemuLocksOfOthers(file, plan);
    if (std::error_code* error = std::get_if<std::error_code>(&others))
        return UnableToLock(imageName, *error);
    if (std::get<bool>(others))
        return InUseMessage(imageName);
    if (std::optional<std::string> holder = OtherHolder(file, imageName, access))
        return std::move(*holder);
    return std::shared_ptr<TImageLock>(
        new TImageLock(std::move(std::get<TOpenFile>(turn)), std::move(file), access));
}

std::variant<std::shared_ptr<TImageLock>, std::string>
TImageLock::TakeForQemu(const std::filesystem::path& image, const std::string& imageName,
                        TImageAccess access, std::chrono::milliseconds wait) {
    auto turn = AwaitTurn(image, imageName, access, wait);
    if (std::string* refused = std::get_if<std::string>(&turn))
        return std::move(*refused);
    const TOpenFile& held = std::get<TOpenFile>(turn);
    // Only looked at: the daemon takes QEMU's locks itself, and closes the
    // gap between this look and its own hold by its own check.
    auto others = QemuLocksOfOthers(held, PlanFor(access));
    if (std::error_code* error = std::get_if<std::error_code>(&others))
        return UnableToLock(imageName, *error);
    if (std::get<bool>(others))
        return InUseMessage(imageName);
    if (std::optional<std::string> holder = OtherHolder(held, imageName, access))
        return std::move(*holder);
    return std::shared_ptr<TImageLock>(
        new TImageLock(std::move(std::get<TOpenFile>(turn)), TOpenFile(), access));
}

} // namespace quorbin
