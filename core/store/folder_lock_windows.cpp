// Windows cannot lock a folder, so the lock is a file in it that this
// process holds open sharing nothing, made to be deleted when its handle
// closes: the system closes it when the process ends, however it ends.
#include "folder_lock.h"

#include "open_file.h"
#include "store_errors.h"

#include <thread>

#include <windows.h>

namespace quorbin {

namespace {

constexpr wchar_t kLockFileName[] = L"~QBLOCK.TMP";
constexpr std::chrono::milliseconds kRetryPause{5};

// Closing the file deletes it and lets the lock go.
class TWindowsDriveLock : public TDriveLock {
public:
    explicit TWindowsDriveLock(TOpenFile file) : file_(std::move(file)) {}

private:
    TOpenFile file_;
};

// Another holder's file, or one whose deletion is still under way.
bool HeldByAnother(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
           error == ERROR_LOCK_VIOLATION;
}

} // namespace

std::variant<std::unique_ptr<TDriveLock>, std::error_code>
LockFolder(const std::filesystem::path& folder, std::chrono::milliseconds wait) {
    const std::filesystem::path path =
        (folder.empty() ? std::filesystem::path(".") : folder) / kLockFileName;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        TOpenFile file = TOpenFile::Adopt(
            ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                          OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
        const DWORD error = ::GetLastError();
        if (file.IsOpen())
            return std::make_unique<TWindowsDriveLock>(std::move(file));
        if (!HeldByAnother(error))
            return std::error_code(static_cast<int>(error), std::system_category());
        if (std::chrono::steady_clock::now() >= deadline)
            return make_error_code(TStoreError::DriveBusy);
        std::this_thread::sleep_for(kRetryPause);
    }
}

} // namespace quorbin
