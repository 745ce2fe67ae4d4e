// The folder itself is locked (flock on a descriptor of the folder), so no
// lock file is ever made.
#include "folder_lock.h"

#include "store_errors.h"

#include <cerrno>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace quorbin {

namespace {

constexpr std::chrono::milliseconds kRetryPause{5};

class TPosixDriveLock : public TDriveLock {
public:
    explicit TPosixDriveLock(int fd) : fd_(fd) {}
    ~TPosixDriveLock() override {
        ::close(fd_); // closing lets the lock go; nothing was written through it
    }
    TPosixDriveLock(const TPosixDriveLock&) = delete;
    TPosixDriveLock& operator=(const TPosixDriveLock&) = delete;

private:
    int fd_;
};

} // namespace

std::variant<std::unique_ptr<TDriveLock>, std::error_code>
LockFolder(const std::filesystem::path& folder, std::chrono::milliseconds wait) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(),
                          O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::error_code(errno, std::generic_category());
    auto lock = std::make_unique<TPosixDriveLock>(fd);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    // Polled rather than waited for in the kernel, so that the wait has an end.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return lock; // a filesystem without locks: see the header
        if (std::chrono::steady_clock::now() >= deadline)
            return make_error_code(TStoreError::DriveBusy);
        std::this_thread::sleep_for(kRetryPause);
    }
    return lock;
}

} // namespace quorbin
