#include "image_lock.h"

#include <array>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace quorbin {

namespace {

constexpr off_t kUsesBase = 100;
constexpr off_t kForbidsBase = 200;
constexpr off_t kReading = 0;
constexpr off_t kWriting = 1;

// Bytes that must be free of anyone else's lock for us to write: nobody
// writes, nobody forbids writing.
constexpr std::array<off_t, 2> kMustBeFree = {kUsesBase + kWriting, kForbidsBase + kWriting};
// What we hold: we read, we write, nobody else may write.
constexpr std::array<off_t, 3> kHeld = {kUsesBase + kReading, kUsesBase + kWriting,
                                        kForbidsBase + kWriting};

bool SomeoneHolds(int fd, off_t byte) {
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = byte;
    probe.l_len = 1;
    return ::fcntl(fd, F_OFD_GETLK, &probe) != 0 || probe.l_type != F_UNLCK;
}

bool Take(int fd, off_t byte) {
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

} // namespace

TImageLock::TImageLock(const std::string& imagePath, const std::string& imageName) {
    const int fd = ::open(imagePath.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error_ = "Unable to open " + imageName + " for writing: " + std::strerror(errno);
        return;
    }
    for (off_t byte : kMustBeFree)
        if (SomeoneHolds(fd, byte)) {
            ::close(fd); // only read
            error_ = imageName + " is in use by another program";
            return;
        }
    for (off_t byte : kHeld)
        if (!Take(fd, byte)) {
            ::close(fd); // only read; its locks go with it
            error_ = imageName + " is in use by another program";
            return;
        }
    fd_ = fd;
}

TImageLock::~TImageLock() {
    if (fd_ >= 0)
        ::close(fd_); // the image was flushed after each write; this only drops the locks
}

} // namespace quorbin
