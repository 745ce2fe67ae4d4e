// Windows cannot lock a folder, so the lock is a file in it that this
// process holds open sharing nothing, marked to be deleted when its handle
// closes: the system closes it when the process ends, however it ends.
//
// The name is never followed: a link there (which Wine shows as the plain
// file it leads to, and deletes that file through) is refused before the
// mark is set. An existing name is opened, and only a missing one made, with
// a make that never follows a link; a make refused for a missing name is the
// folder refusing new files, which fails at once.
#include "folder_lock.h"

#include "open_file.h"
#include "own_file_windows.h"
#include "store_errors.h"

#include <thread>

#include <windows.h>

namespace quorbin {

namespace {

constexpr wchar_t kLockFileName[] = L"~QBLOCK.TMP";
constexpr std::chrono::milliseconds kRetryPause{5};
// How often in a row the name may be missing to the open of what is there
// and yet not be made before it counts as what it then is: a link to
// nothing (there to the make), or a folder that refuses new files. Another
// Quorbin's lock that comes or goes between the two does so once.
constexpr int kUnsettledRounds = 3;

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

DWORD SystemErrorOf(std::error_code error) {
    return error && error.category() == std::system_category() ? static_cast<DWORD>(error.value())
                                                               : 0;
}

// The file at the name, opened (OPEN_EXISTING) or made (CREATE_NEW), or why
// not. DELETE for the mark; sharing nothing, so that another Quorbin's open
// fails while this one holds it.
std::error_code Open(const std::filesystem::path& path, DWORD creation, TOpenFile& file) {
    return OpenOwnFile(
        path, {DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE, 0, creation, FILE_ATTRIBUTE_HIDDEN},
        file);
}

} // namespace

std::variant<std::unique_ptr<TDriveLock>, std::error_code>
LockFolder(const std::filesystem::path& folder, std::chrono::milliseconds wait) {
    const std::filesystem::path path =
        (folder.empty() ? std::filesystem::path(".") : folder) / kLockFileName;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    int unsettled = 0;
    for (;;) {
        TOpenFile file;
        std::error_code error = Open(path, OPEN_EXISTING, file);
        if (SystemErrorOf(error) == ERROR_FILE_NOT_FOUND) {
            error = Open(path, CREATE_NEW, file);
            const DWORD made = SystemErrorOf(error);
            if (made == ERROR_FILE_EXISTS || HeldByAnother(made)) {
                if (++unsettled < kUnsettledRounds)
                    continue; // look again at once: another lock may have come and gone
                // A name that is missing to an open and there to a make is a
                // link to nothing; a make refused is the folder's refusal.
                return made == ERROR_FILE_EXISTS ? make_error_code(TStoreError::LinkedLockFile)
                                                 : error;
            }
        } else if (HeldByAnother(SystemErrorOf(error))) {
            unsettled = 0;
            if (std::chrono::steady_clock::now() >= deadline)
                return make_error_code(TStoreError::DriveBusy);
            std::this_thread::sleep_for(kRetryPause);
            continue;
        }
        if (error == TStoreError::LinkedName)
            return make_error_code(TStoreError::LinkedLockFile);
        if (error)
            return error;
        // A read-only file at the name is no lock of any Quorbin's, and cannot
        // be marked: the save fails with the system's reason.
        if (std::error_code marked = DeleteWhenClosed(file))
            return marked;
        return std::make_unique<TWindowsDriveLock>(std::move(file));
    }
}

} // namespace quorbin
