// A folder that refuses new files while the files in it stay readable and
// writable: how a save is made to fail on a file it could read.
#pragma once

#include <filesystem>

namespace quorbin::test {

class TUnwritableFolder {
public:
    // Root ignores permission bits, so it sets the immutable flag instead.
    explicit TUnwritableFolder(std::filesystem::path folder);
    ~TUnwritableFolder(); // the folder takes new files again
    TUnwritableFolder(const TUnwritableFolder&) = delete;
    TUnwritableFolder& operator=(const TUnwritableFolder&) = delete;

    // False where neither way works (a filesystem without the flag, as root):
    // the test has to be skipped.
    bool Holds() const { return holds_; }

private:
    std::filesystem::path folder_;
    bool immutable_ = false;
    bool holds_ = false;
};

} // namespace quorbin::test
