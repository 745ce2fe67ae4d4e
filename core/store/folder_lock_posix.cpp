// The folder itself is locked (flock on a descriptor of the folder), so no
// lock file is ever made.
#include "folder_lock.h"

#include "store_errors.h"

#include <cerrno>
#include <thread>

#include <sys/file.h>

namespace quorbin {

namespace {

constexpr std::chrono::milliseconds kRetryPause{5};

// Closing the folder lets the lock go.
class TPosixDriveLock : public TDriveLock {
public:
    explicit TPosixDriveLock(TOpenFile folder) : folder_(std::move(folder)) {}
    const TOpenFile& File() const { return folder_; }

private:
    TOpenFile folder_;
};

} // namespace

std::variant<std::unique_ptr<TDriveLock>, std::error_code>
LockFolder(const std::filesystem::path& folder, std::chrono::milliseconds wait) {
    TOpenFile opened;
    TOpenOptions options;
    options.Folder = true;
    if (std::error_code error = opened.Open(folder.empty() ? "." : folder, options))
        return error;
    auto lock = std::make_unique<TPosixDriveLock>(std::move(opened));
    if (std::error_code error = AwaitFlock(lock->File(), TLockKind::Exclusive, wait))
        return error;
    return std::unique_ptr<TDriveLock>(std::move(lock));
}

std::error_code AwaitFlock(const TOpenFile& file, TLockKind kind, std::chrono::milliseconds wait) {
    const int operation = (kind == TLockKind::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    // Polled rather than waited for in the kernel, so that the wait has an end.
    while (::flock(file.Native(), operation) != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return {}; // no such locks here: see the header
        if (std::chrono::steady_clock::now() >= deadline)
            return make_error_code(TStoreError::DriveBusy);
        std::this_thread::sleep_for(kRetryPause);
    }
    return {};
}

} // namespace quorbin
