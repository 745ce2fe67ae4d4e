// An open file of this machine, closed on every way out: a POSIX descriptor
// or a Windows HANDLE behind one interface, read and written at positions,
// exactly the bytes asked for or the system's reason why not.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <system_error>

namespace quorbin {

#ifdef _WIN32
using TNativeFile = void*; // a HANDLE
#else
using TNativeFile = int;
#endif

enum class TFileAccess { Read, Write, ReadWrite };

enum class TFileCreation {
    OpenExisting,
    CreateNew,        // fails when the name exists, a link included
    CreateOrTruncate, // an existing file loses its bytes
};

// What others may do with the file while it is open. Only Windows enforces
// it, at the open: an open that would contradict another program's share
// mode fails with a sharing violation.
enum class TFileSharing {
    All,      // read, write and delete
    ReadOnly, // others may read; none may write, and none may be writing now
};

struct TOpenOptions {
    TFileAccess Access = TFileAccess::Read;
    TFileCreation Creation = TFileCreation::OpenExisting;
    TFileSharing Sharing = TFileSharing::All;
    // A symbolic link at the name itself is refused, never followed.
    bool FollowLastLink = true;
    // A folder, a device or a pipe at the name is refused after the open
    // (which never blocks on one): invalid argument, or is a directory.
    bool RegularOnly = false;
    // The name is a folder, opened only to flush it.
    bool Folder = false;
    // Permission bits of a file this open creates (POSIX only).
    unsigned CreationMode = 0666;
};

// The error ReadAt gives when the file ends before the bytes asked for.
std::error_code PastEndOfFile();

class TOpenFile {
public:
    TOpenFile() = default;
    ~TOpenFile(); // drops a file still open; only where its data no longer matters
    TOpenFile(TOpenFile&& other) noexcept;
    TOpenFile& operator=(TOpenFile&& other) noexcept;
    TOpenFile(const TOpenFile&) = delete;
    TOpenFile& operator=(const TOpenFile&) = delete;

    // Opens `path` (closed to other programs' children: close-on-exec, no
    // inheritable handle); on failure the file stays closed.
    std::error_code Open(const std::filesystem::path& path, const TOpenOptions& options);
    // Takes over a file opened by other means (a pipe's end).
    static TOpenFile Adopt(TNativeFile file);

    bool IsOpen() const;
    TNativeFile Native() const { return file_; }

    // Exactly bytes.size() bytes at `offset`, or why not: the system's error,
    // or PastEndOfFile() when the file is shorter.
    std::error_code ReadAt(std::uint64_t offset, std::span<char> bytes) const;
    // Exactly bytes.size() bytes at `offset`, growing the file when needed,
    // or why not (some may have been written).
    std::error_code WriteAt(std::uint64_t offset, std::span<const char> bytes) const;
    std::error_code Size(std::uint64_t& size) const;
    // Everything written reaches the medium before this returns.
    std::error_code Flush() const;
    // Closes and says whether the close failed, for files whose written data
    // matters; the file is closed either way.
    std::error_code Close();
    // Closes without asking: for paths that already failed or only read.
    void Reset();

private:
    explicit TOpenFile(TNativeFile file) : file_(file) {}
#ifdef _WIN32
    TNativeFile file_ = reinterpret_cast<void*>(static_cast<std::intptr_t>(-1));
#else
    TNativeFile file_ = -1;
#endif
};

} // namespace quorbin
