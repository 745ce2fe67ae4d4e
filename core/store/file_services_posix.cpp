#include "file_services.h"

#include "dos_attribute_record.h"
#include "temporary_file_names.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>

#include <fcntl.h>
#include <linux/msdos_fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace quorbin {

namespace {

constexpr const char* kDosAttributeName = "user.DOSATTRIB";
// Samba's record is under 100 bytes; a name in an old version adds to it.
constexpr std::size_t kDosAttributeMaxLength = 4096;
constexpr std::uint32_t kReadOnly = 0x01;

std::error_code LastError() {
    return {errno, std::generic_category()};
}

// Closes on every path out of a function.
class TFileDescriptor {
public:
    explicit TFileDescriptor(int fd) : fd_(fd) {}
    ~TFileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_); // only reached on paths that already failed or only read
    }
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;
    void Reset(int fd) {
        if (fd_ >= 0)
            ::close(fd_); // see the destructor
        fd_ = fd;
    }
    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    // Close and report, for files whose written data matters.
    bool Close() {
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// Opens a regular file for reading, without following the caller into a
// blocking device or pipe. The caller passes the descriptor to fill, since it
// cannot be copied.
enum class TLinks { Follow, Refuse };

TReadResult OpenRegularForReading(const std::filesystem::path& path, TFileDescriptor& fd,
                                  struct stat& status, std::error_code& error,
                                  TLinks links = TLinks::Follow) {
    fd.Reset(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC |
                                      (links == TLinks::Refuse ? O_NOFOLLOW : 0)));
    if (!fd.Valid()) {
        error = LastError();
        return errno == ENOENT ? TReadResult::Missing : TReadResult::Failed;
    }
    if (::fstat(fd.Get(), &status) != 0) {
        error = LastError();
        fd.Reset(-1);
        return TReadResult::Failed;
    }
    if (!S_ISREG(status.st_mode)) {
        error = std::make_error_code(S_ISDIR(status.st_mode) ? std::errc::is_a_directory
                                                             : std::errc::invalid_argument);
        fd.Reset(-1);
        return TReadResult::Failed;
    }
    return TReadResult::Read;
}

// The attributes are the drive's own file's: a symbolic link is not
// followed, and a file with a second name elsewhere is not marked, since the
// marks would change that other file too. (A save replaces either with a
// file of its own, which then takes the marks.)
TReadResult OpenOwnFileForAttributes(const std::filesystem::path& path, TFileDescriptor& fd,
                                     struct stat& status) {
    std::error_code ignored; // only whether it opened matters to these callers
    return OpenRegularForReading(path, fd, status, ignored, TLinks::Refuse);
}

// The user.DOSATTRIB bytes of an open file; empty when it has none.
std::optional<std::string> DosAttributeBytes(int fd, bool& failed) {
    std::string bytes(kDosAttributeMaxLength, '\0');
    ssize_t length = ::fgetxattr(fd, kDosAttributeName, bytes.data(), bytes.size());
    failed = length < 0 && errno != ENODATA;
    if (length < 0)
        return std::nullopt;
    bytes.resize(static_cast<std::size_t>(length));
    return bytes;
}

// A new file that replaces another takes over its DOS attribute record, so
// that a later attribute write keeps the record's other fields (Samba's
// times). Without one, or where the folder keeps none, the new file starts
// without, as before.
void CarryDosAttributeRecord(const std::filesystem::path& target, int fd) {
    std::string bytes(kDosAttributeMaxLength, '\0');
    ssize_t length = ::lgetxattr(target.c_str(), kDosAttributeName, bytes.data(), bytes.size());
    if (length >= 0)
        (void)::fsetxattr(fd, kDosAttributeName, bytes.data(), static_cast<std::size_t>(length), 0);
}

bool HasNoWritePermission(const struct stat& status) {
    return (status.st_mode & 0222) == 0;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Claims a newly made temporary file for this save: a save elsewhere that
// finds it while cleaning up leaves it alone for as long as the lock holds.
// False when someone else's cleanup got to it first; then the name is no
// longer this file's.
bool OwnNewTemporaryFile(int fd, const std::filesystem::path& temporary) {
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        return false;
    // Other lock errors mean a filesystem without locks: the save goes on
    // unguarded, and no cleanup there removes anything (see below).
    struct stat opened {
    }, named{};
    return ::fstat(fd, &opened) == 0 && ::lstat(temporary.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

} // namespace

void RemoveUnownedTemporaryFile(const std::filesystem::path& path) {
    TFileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    // A file that cannot be opened or locked may belong to a running save;
    // leaving it only takes up room.
    if (!fd.Valid() || ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0)
        return;
    struct stat opened {
    }, named{};
    if (::fstat(fd.Get(), &opened) == 0 && S_ISREG(opened.st_mode) &&
        ::lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
        opened.st_ino == named.st_ino)
        ::unlink(path.c_str()); // a failure leaves a leftover, as above
}

TFileRead ReadRegularFile(const std::filesystem::path& path) {
    TFileRead read;
    struct stat status {};
    TFileDescriptor fd(-1);
    read.Result = OpenRegularForReading(path, fd, status, read.Error);
    if (read.Result != TReadResult::Read)
        return read;
    auto failed = [](std::error_code error) {
        TFileRead failure;
        failure.Error = error;
        return failure;
    };
    if (static_cast<std::uintmax_t>(status.st_size) > kMaxSystemFileSize)
        return failed(std::make_error_code(std::errc::file_too_large));
    // Read straight into the string; one spare byte shows whether the file
    // grew since it was measured.
    std::size_t filled = 0;
    read.Bytes.resize(static_cast<std::size_t>(status.st_size) + 1);
    for (;;) {
        if (filled == read.Bytes.size()) {
            if (read.Bytes.size() > kMaxSystemFileSize) // grew past the limit while being read
                return failed(std::make_error_code(std::errc::file_too_large));
            read.Bytes.resize(std::min<std::size_t>(read.Bytes.size() * 2, kMaxSystemFileSize + 1));
        }
        ssize_t got = ::read(fd.Get(), read.Bytes.data() + filled, read.Bytes.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return failed(LastError());
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    read.Bytes.resize(filled);
    read.Mode = static_cast<unsigned>(status.st_mode & 07777);
    return read;
}

std::optional<std::uint32_t> ReadFileAttributes(const std::filesystem::path& path) {
    TFileDescriptor fd(-1);
    struct stat status {};
    if (OpenOwnFileForAttributes(path, fd, status) != TReadResult::Read)
        return std::nullopt;
    std::uint32_t fatAttributes = 0;
    if (::ioctl(fd.Get(), FAT_IOCTL_GET_ATTRIBUTES, &fatAttributes) == 0)
        return fatAttributes;
    if (errno != ENOTTY)
        return std::nullopt;
    bool failed = false;
    std::optional<std::string> bytes = DosAttributeBytes(fd.Get(), failed);
    if (failed)
        return std::nullopt;
    std::optional<std::uint32_t> attributes = bytes ? ReadDosAttributeRecord(*bytes) : 0u;
    // Wine keeps read-only as a file nobody may write.
    if (attributes && HasNoWritePermission(status))
        *attributes |= kReadOnly;
    return attributes;
}

bool WriteFileAttributes(const std::filesystem::path& path, std::uint32_t attributes) {
    TFileDescriptor fd(-1);
    struct stat status {};
    if (OpenOwnFileForAttributes(path, fd, status) != TReadResult::Read || status.st_nlink > 1)
        return false;
    if (::ioctl(fd.Get(), FAT_IOCTL_SET_ATTRIBUTES, &attributes) == 0)
        return true;
    if (errno != ENOTTY)
        return false;
    bool failed = false;
    std::optional<std::string> old = DosAttributeBytes(fd.Get(), failed);
    if (failed)
        return false;
    if (attributes == 0 && (!old || IsDosAttributeText(*old))) {
        if (old && ::fremovexattr(fd.Get(), kDosAttributeName) != 0)
            return false;
    } else {
        std::optional<std::string> bytes = WriteDosAttributeRecord(old, attributes);
        if (!bytes ||
            ::fsetxattr(fd.Get(), kDosAttributeName, bytes->data(), bytes->size(), 0) != 0)
            return false;
    }
    // Read-only as Wine keeps it: the write permission goes, or the owner's
    // comes back.
    const bool readOnly = (attributes & kReadOnly) != 0;
    if (readOnly && !HasNoWritePermission(status))
        return ::fchmod(fd.Get(), status.st_mode & 07555) == 0;
    if (!readOnly && HasNoWritePermission(status))
        return ::fchmod(fd.Get(), (status.st_mode & 07777) | S_IWUSR) == 0;
    return true;
}

std::error_code ReplaceFile(const std::filesystem::path& target,
                            std::span<const std::string_view> pieces, TFlush flush,
                            std::optional<unsigned> mode) {
    std::filesystem::path folder = target.parent_path();
    if (folder.empty())
        folder = ".";
    if (!mode) {
        struct stat existing {};
        if (::stat(target.c_str(), &existing) == 0)
            mode = static_cast<unsigned>(existing.st_mode & 07777);
    }

    std::mt19937 random(std::random_device{}());
    std::filesystem::path temporary;
    TFileDescriptor fd(-1);
    for (int attempt = 0; attempt < kTemporaryNameAttempts && !fd.Valid(); ++attempt) {
        temporary = folder / NewTemporaryFileName(random);
        fd.Reset(
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!fd.Valid() && errno != EEXIST)
            return LastError();
        if (fd.Valid() && !OwnNewTemporaryFile(fd.Get(), temporary))
            fd.Reset(-1); // the name went to another save's cleanup: take another
    }
    if (!fd.Valid())
        return std::make_error_code(std::errc::file_exists);

    auto fail = [&](std::error_code error) {
        ::unlink(temporary.c_str()); // still ours: the lock holds until the close
        fd.Reset(-1);
        return error;
    };
    for (std::string_view piece : pieces)
        if (!WriteAll(fd.Get(), piece))
            return fail(LastError());
    if (flush == TFlush::Yes && ::fsync(fd.Get()) != 0)
        return fail(LastError());
    CarryDosAttributeRecord(target, fd.Get());
    if (mode) {
        struct stat created {};
        // Only change what differs: a FAT volume refuses any chmod that would.
        if (::fstat(fd.Get(), &created) != 0)
            return fail(LastError());
        if ((created.st_mode & 07777) != *mode && ::fchmod(fd.Get(), *mode) != 0)
            return fail(LastError());
    }
    // The descriptor, and with it the lock, stays open across the rename: a
    // cleanup by another save must not take the file away in between. Its
    // data has been written and, where it matters, flushed.
    if (::rename(temporary.c_str(), target.c_str()) != 0)
        return fail(LastError());
    // The rename stands: a late close error cannot undo it, and the data was
    // flushed already where it matters.
    fd.Close();
    if (flush == TFlush::Yes) {
        TFileDescriptor folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        // The rename stands either way; some filesystems cannot flush a folder.
        if (folderFd.Valid())
            ::fsync(folderFd.Get());
    }
    return {};
}

} // namespace quorbin
