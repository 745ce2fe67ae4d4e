// The lock that every Quorbin takes on a drive's folder while it reads,
// edits and replaces the system file, so that two saves at once follow one
// another instead of the later one overwriting what the earlier one wrote.
// The operating system lets it go when the process ends, however it ends:
// nothing is left behind to block the next start.
#pragma once

#include "open_file.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <system_error>
#include <variant>

namespace quorbin {

// Held until destroyed.
class TDriveLock {
public:
    virtual ~TDriveLock() = default;
};

// How long a save waits for another one to finish: far longer than a save
// of a system file takes, even onto a slow flash drive.
inline constexpr std::chrono::milliseconds kFolderLockWait{30'000};

// Waits until this process holds the folder's lock, for at most `wait`;
// TStoreError::DriveBusy when that runs out. On Windows, where the lock is a
// file, a folder that takes no new file fails at once with the system's
// reason, and a link at the lock file's name with
// TStoreError::LinkedLockFile. On a filesystem that keeps no
// locks the lock holds nothing, and saves there are guarded only by the
// check that the file is still what was read.
std::variant<std::unique_ptr<TDriveLock>, std::error_code>
LockFolder(const std::filesystem::path& folder, std::chrono::milliseconds wait = kFolderLockWait);

#ifndef _WIN32
enum class TLockKind { Shared, Exclusive };

// Waits until this open file holds an flock of `kind`, for at most `wait`;
// TStoreError::DriveBusy when that runs out. On a filesystem that keeps no
// such locks it holds nothing and says nothing. Another Quorbin's lock on
// the same folder or image is what it waits for.
std::error_code AwaitFlock(const TOpenFile& file, TLockKind kind, std::chrono::milliseconds wait);
#endif

} // namespace quorbin
