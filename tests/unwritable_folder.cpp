/*
 * Makes a folder refuse new files while an object lives. The constructor uses the immutable flag
 * as root, or else removes the write bits, and then tries to create a file to learn whether that
 * worked. The destructor clears the flag or gives the owner write permission back.
 */
#include "unwritable_folder.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace quorbin::test {

namespace {

namespace fs = std::filesystem;

bool SetImmutable(const fs::path& folder, bool on) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    // The flags are read before they are set, so only the immutable bit changes and the folder's
    // others are kept.
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

bool TakesNewFiles(const fs::path& folder) {
    const fs::path probe = folder / "probe-for-new-files";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

} // namespace

TUnwritableFolder::TUnwritableFolder(fs::path folder) : folder_(std::move(folder)) {
    immutable_ = ::geteuid() == 0 && SetImmutable(folder_, true);
    if (!immutable_)
        fs::permissions(folder_,
                        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    holds_ = !TakesNewFiles(folder_);
}

TUnwritableFolder::~TUnwritableFolder() {
    if (immutable_)
        SetImmutable(folder_, false);
    else
        fs::permissions(folder_, fs::perms::owner_write, fs::perm_options::add);
}

} // namespace quorbin::test
