// A drive folder whose lock is waited for only briefly, so that a test of a
// drive that another save holds does not wait the full half minute.
#pragma once

#include "folder_files.h"
#include "folder_lock.h"

#include <chrono>

namespace quorbin::test {

inline constexpr std::chrono::milliseconds kBriefLockWait{100};

class TBrieflyWaitingFolder : public TFolderFiles {
public:
    explicit TBrieflyWaitingFolder(std::filesystem::path folder)
        : TFolderFiles(folder), folder_(std::move(folder)) {}

    std::variant<std::unique_ptr<TDriveLock>, std::error_code> Lock() const override {
        return LockFolder(folder_, kBriefLockWait);
    }

private:
    std::filesystem::path folder_;
};

} // namespace quorbin::test
