// What a Windows test under Wine cannot do through Windows itself: Wine 8's
// CreateSymbolicLinkW makes no link, and a folder as root takes new files
// whatever its attributes say. The Unix programs that Wine lets a Windows
// program start do both, on the Unix files behind the Windows names.
#pragma once

#include <filesystem>

namespace quorbin::test {

// Whether this program runs under Wine, which can start Unix programs.
bool UnderWine();

// A Unix symbolic link at `link` to `target`, both Windows paths; throws when
// it cannot be made.
void MakeSymbolicLink(const std::filesystem::path& link, const std::filesystem::path& target);

// Removes the folder and all in it on the Unix side, where a link goes as a
// link: a Windows delete of a link under Wine deletes the file it leads to.
void RemoveFolderTree(const std::filesystem::path& folder);

// A folder that refuses new files while the files in it stay readable and
// writable, as the Linux tests make one: the immutable flag for root, no
// write permission for a user.
class TUnwritableFolder {
public:
    explicit TUnwritableFolder(std::filesystem::path folder);
    ~TUnwritableFolder(); // the folder takes new files again
    TUnwritableFolder(const TUnwritableFolder&) = delete;
    TUnwritableFolder& operator=(const TUnwritableFolder&) = delete;

    // False where neither way works: the test has to be skipped.
    bool Holds() const { return holds_; }

private:
    std::filesystem::path folder_;
    bool immutable_ = false;
    bool holds_ = false;
};

} // namespace quorbin::test
