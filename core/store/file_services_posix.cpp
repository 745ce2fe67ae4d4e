#include "file_services.h"

#include "dos_attribute_record.h"
#include "open_file.h"
#include "temporary_file_names.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>

#include <fcntl.h>
#ifndef __EMSCRIPTEN__
#include <linux/msdos_fs.h>
#endif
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

// Opens a regular file for reading, without following the caller into a
// blocking device or pipe. The caller passes the descriptor to fill, since it
// cannot be copied.
enum class TLinks { Follow, Refuse };

TReadResult OpenRegularForReading(const std::filesystem::path& path, TOpenFile& file,
                                  struct stat& status, std::error_code& error,
                                  TLinks links = TLinks::Follow) {
    TOpenOptions options;
    options.RegularOnly = true;
    options.FollowLastLink = links == TLinks::Follow;
    error = file.Open(path, options);
    if (error)
        return error == std::errc::no_such_file_or_directory ? TReadResult::Missing
                                                             : TReadResult::Failed;
    if (::fstat(file.Native(), &status) != 0) {
        error = LastError();
        file.Reset();
        return TReadResult::Failed;
    }
    return TReadResult::Read;
}

// The attributes are the drive's own file's: a symbolic link is not
// followed, and a file with a second name elsewhere is not marked, since the
// marks would change that other file too. (A save replaces either with a
// file of its own, which then takes the marks.)
TReadResult OpenOwnFileForAttributes(const std::filesystem::path& path, TOpenFile& file,
                                     struct stat& status) {
    std::error_code ignored; // only whether it opened matters to these callers
    return OpenRegularForReading(path, file, status, ignored, TLinks::Refuse);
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
    TOpenFile file;
    TOpenOptions options;
    options.FollowLastLink = false;
    // A file that cannot be opened or locked may belong to a running save;
    // leaving it only takes up room.
    if (file.Open(path, options) || ::flock(file.Native(), LOCK_EX | LOCK_NB) != 0)
        return;
    struct stat opened {
    }, named{};
    if (::fstat(file.Native(), &opened) == 0 && S_ISREG(opened.st_mode) &&
        ::lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
        opened.st_ino == named.st_ino)
        ::unlink(path.c_str()); // a failure leaves a leftover, as above
}

TFileRead ReadRegularFile(const std::filesystem::path& path) {
    TFileRead read;
    struct stat status {};
    TOpenFile file;
    read.Result = OpenRegularForReading(path, file, status, read.Error);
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
        ssize_t got = ::read(file.Native(), read.Bytes.data() + filled, read.Bytes.size() - filled);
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

namespace {

// The attribute byte through Linux's FAT driver, or errno ENOTTY where the
// file is not on it. The page's files never are, and its C library stops
// the program at a request it does not know.
int AskFatDriverForAttributes([[maybe_unused]] int fd, [[maybe_unused]] std::uint32_t& attributes) {
#ifdef __EMSCRIPTEN__
    errno = ENOTTY;
    return -1;
#else
    return ::ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &attributes);
#endif
}

int TellFatDriverAttributes([[maybe_unused]] int fd, [[maybe_unused]] std::uint32_t attributes) {
#ifdef __EMSCRIPTEN__
    errno = ENOTTY;
    return -1;
#else
    return ::ioctl(fd, FAT_IOCTL_SET_ATTRIBUTES, &attributes);
#endif
}

} // namespace

std::optional<std::uint32_t> ReadFileAttributes(const std::filesystem::path& path) {
    TOpenFile file;
    struct stat status {};
    if (OpenOwnFileForAttributes(path, file, status) != TReadResult::Read)
        return std::nullopt;
    std::uint32_t fatAttributes = 0;
    if (AskFatDriverForAttributes(file.Native(), fatAttributes) == 0)
        return fatAttributes;
    if (errno != ENOTTY)
        return std::nullopt;
    bool failed = false;
    std::optional<std::string> bytes = DosAttributeBytes(file.Native(), failed);
    if (failed)
        return std::nullopt;
    std::optional<std::uint32_t> attributes = bytes ? ReadDosAttributeRecord(*bytes) : 0u;
    // Wine keeps read-only as a file nobody may write.
    if (attributes && HasNoWritePermission(status))
        *attributes |= kReadOnly;
    return attributes;
}

bool WriteFileAttributes(const std::filesystem::path& path, std::uint32_t attributes) {
    TOpenFile file;
    struct stat status {};
    if (OpenOwnFileForAttributes(path, file, status) != TReadResult::Read || status.st_nlink > 1)
        return false;
    if (TellFatDriverAttributes(file.Native(), attributes) == 0)
        return true;
    if (errno != ENOTTY)
        return false;
    bool failed = false;
    std::optional<std::string> old = DosAttributeBytes(file.Native(), failed);
    if (failed)
        return false;
    if (attributes == 0 && (!old || IsDosAttributeText(*old))) {
        if (old && ::fremovexattr(file.Native(), kDosAttributeName) != 0)
            return false;
    } else {
        std::optional<std::string> bytes = WriteDosAttributeRecord(old, attributes);
        if (!bytes ||
            ::fsetxattr(file.Native(), kDosAttributeName, bytes->data(), bytes->size(), 0) != 0)
            return false;
    }
    // Read-only as Wine keeps it: the write permission goes, or the owner's
    // comes back.
    const bool readOnly = (attributes & kReadOnly) != 0;
    if (readOnly && !HasNoWritePermission(status))
        return ::fchmod(file.Native(), status.st_mode & 07555) == 0;
    if (!readOnly && HasNoWritePermission(status))
        return ::fchmod(file.Native(), (status.st_mode & 07777) | S_IWUSR) == 0;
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
    TOpenFile file;
    TOpenOptions options;
    options.Access = TFileAccess::Write;
    options.Creation = TFileCreation::CreateNew;
    options.FollowLastLink = false;
    for (int attempt = 0; attempt < kTemporaryNameAttempts && !file.IsOpen(); ++attempt) {
        temporary = folder / NewTemporaryFileName(random);
        const std::error_code opened = file.Open(temporary, options);
        if (opened && opened != std::errc::file_exists)
            return opened;
        if (file.IsOpen() && !OwnNewTemporaryFile(file.Native(), temporary))
            file.Reset(); // the name went to another save's cleanup: take another
    }
    if (!file.IsOpen())
        return std::make_error_code(std::errc::file_exists);

    auto fail = [&](std::error_code error) {
        ::unlink(temporary.c_str()); // still ours: the lock holds until the close
        file.Reset();
        return error;
    };
    std::uint64_t written = 0;
    for (std::string_view piece : pieces) {
        if (std::error_code error = file.WriteAt(written, piece))
            return fail(error);
        written += piece.size();
    }
    if (flush == TFlush::Yes)
        if (std::error_code error = file.Flush())
            return fail(error);
    CarryDosAttributeRecord(target, file.Native());
    if (mode) {
        struct stat created {};
        // Only change what differs: a FAT volume refuses any chmod that would.
        if (::fstat(file.Native(), &created) != 0)
            return fail(LastError());
        if ((created.st_mode & 07777) != *mode && ::fchmod(file.Native(), *mode) != 0)
            return fail(LastError());
    }
    // The descriptor, and with it the lock, stays open across the rename: a
    // cleanup by another save must not take the file away in between. Its
    // data has been written and, where it matters, flushed.
    if (::rename(temporary.c_str(), target.c_str()) != 0)
        return fail(LastError());
    // The rename stands: a late close error cannot undo it, and the data was
    // flushed already where it matters.
    (void)file.Close();
    if (flush == TFlush::Yes) {
        TOpenFile folderFile;
        TOpenOptions folderOptions;
        folderOptions.Folder = true;
        // The rename stands either way; some filesystems cannot flush a folder.
        if (!folderFile.Open(folder, folderOptions))
            (void)folderFile.Flush();
    }
    return {};
}

} // namespace quorbin
