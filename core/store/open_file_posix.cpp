// The open file on POSIX descriptors: pread and pwrite looped until every
// byte is through, fsync, a checked close.
#include "open_file.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorbin {

namespace {

std::error_code LastError() {
    return {errno, std::generic_category()};
}

int OpenFlags(const TOpenOptions& options) {
    // Non-blocking so that a FIFO or a device at the name cannot hold the
    // open; no controlling terminal from a terminal device.
    int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    switch (options.Access) {
    case TFileAccess::Read:
        flags |= O_RDONLY;
        break;
    case TFileAccess::Write:
        flags |= O_WRONLY;
        break;
    case TFileAccess::ReadWrite:
        flags |= O_RDWR;
        break;
    }
    switch (options.Creation) {
    case TFileCreation::OpenExisting:
        break;
    case TFileCreation::CreateNew:
        flags |= O_CREAT | O_EXCL;
        break;
    case TFileCreation::CreateOrTruncate:
        flags |= O_CREAT | O_TRUNC;
        break;
    }
    if (!options.FollowLastLink)
        flags |= O_NOFOLLOW;
    if (options.Folder)
        flags |= O_DIRECTORY;
    return flags;
}

} // namespace

TOpenFile::~TOpenFile() {
    Reset();
}

TOpenFile::TOpenFile(TOpenFile&& other) noexcept : file_(std::exchange(other.file_, -1)) {}

TOpenFile& TOpenFile::operator=(TOpenFile&& other) noexcept {
    if (this != &other) {
        Reset();
        file_ = std::exchange(other.file_, -1);
    }
    return *this;
}

std::error_code TOpenFile::Open(const std::filesystem::path& path, const TOpenOptions& options) {
    Reset();
    const int fd = ::open(path.c_str(), OpenFlags(options), options.CreationMode);
    if (fd < 0)
        return LastError();
    TOpenFile opened(fd);
    if (options.RegularOnly) {
        struct stat status {};
        if (::fstat(fd, &status) != 0)
            return LastError();
        if (!S_ISREG(status.st_mode))
            return std::make_error_code(S_ISDIR(status.st_mode) ? std::errc::is_a_directory
                                                                : std::errc::invalid_argument);
    }
    // Reads and writes wait for the disk as usual: only the open had to be
    // kept from blocking.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return LastError();
    *this = std::move(opened);
    return {};
}

TOpenFile TOpenFile::Adopt(TNativeFile file) {
    return TOpenFile(file);
}

bool TOpenFile::IsOpen() const {
    return file_ >= 0;
}

std::error_code TOpenFile::ReadAt(std::uint64_t offset, std::span<char> bytes) const {
    while (!bytes.empty()) {
        const ssize_t got = ::pread(file_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return LastError();
        if (got == 0)
            return PastEndOfFile();
        bytes = bytes.subspan(static_cast<std::size_t>(got));
        offset += static_cast<std::uint64_t>(got);
    }
    return {};
}

std::error_code TOpenFile::WriteAt(std::uint64_t offset, std::span<const char> bytes) const {
    while (!bytes.empty()) {
        const ssize_t put = ::pwrite(file_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            return LastError();
        if (put == 0) // no progress and no error: the device takes nothing more
            return std::make_error_code(std::errc::no_space_on_device);
        bytes = bytes.subspan(static_cast<std::size_t>(put));
        offset += static_cast<std::uint64_t>(put);
    }
    return {};
}

std::error_code TOpenFile::Size(std::uint64_t& size) const {
    struct stat status {};
    if (::fstat(file_, &status) != 0)
        return LastError();
    size = static_cast<std::uint64_t>(status.st_size);
    return {};
}

std::error_code TOpenFile::Flush() const {
    if (::fsync(file_) != 0)
        return LastError();
    return {};
}

std::error_code TOpenFile::Close() {
    const int fd = std::exchange(file_, -1);
    if (fd >= 0 && ::close(fd) != 0)
        return LastError();
    return {};
}

void TOpenFile::Reset() {
    if (file_ >= 0)
        ::close(file_); // callers that need the close's verdict call Close
    file_ = -1;
}

} // namespace quorbin
