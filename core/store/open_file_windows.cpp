// The open file on kernel32 HANDLEs: ReadFile and WriteFile at positions
// given in an OVERLAPPED, looped until every byte is through;
// FlushFileBuffers; a checked CloseHandle.
#include "open_file.h"

#include "own_file_windows.h"

#include <utility>

#include <windows.h>

namespace quorbin {

namespace {

// One call moves at most this much: a DWORD counts the bytes.
constexpr std::size_t kMaxTransfer = 1u << 30;

// Has to run before another system call can overwrite the thread's last error. In a return
// statement the code is built before local objects are destroyed, so a handle closed on the way
// out does not disturb it.
std::error_code LastError() {
    return {static_cast<int>(::GetLastError()), std::system_category()};
}

// Splits the offset into the two 32-bit halves an OVERLAPPED carries: 0x100000005 becomes Offset 5
// and OffsetHigh 1.
OVERLAPPED At(std::uint64_t offset) {
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    position.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return position;
}

DWORD DesiredAccess(TFileAccess access) {
    switch (access) {
    case TFileAccess::Read:
        return GENERIC_READ;
    case TFileAccess::Write:
        return GENERIC_WRITE;
    case TFileAccess::ReadWrite:
        return GENERIC_READ | GENERIC_WRITE;
    }
    return GENERIC_READ;
}

// ReadOnly leaves out delete as well as write, so while the file is open others can neither rename
// nor delete it.
DWORD ShareMode(TFileSharing sharing) {
    switch (sharing) {
    case TFileSharing::All:
        return FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    case TFileSharing::ReadOnly:
        return FILE_SHARE_READ;
    }
    return FILE_SHARE_READ;
}

DWORD CreationDisposition(TFileCreation creation) {
    switch (creation) {
    case TFileCreation::OpenExisting:
        return OPEN_EXISTING;
    case TFileCreation::CreateNew:
        return CREATE_NEW;
    case TFileCreation::CreateOrTruncate:
        return CREATE_ALWAYS;
    }
    return OPEN_EXISTING;
}

} // namespace

TOpenFile::~TOpenFile() {
    Reset();
}

// The source is left with the invalid handle, so its destructor closes nothing and the handle
// keeps one owner.
TOpenFile::TOpenFile(TOpenFile&& other) noexcept
    : file_(std::exchange(other.file_, INVALID_HANDLE_VALUE)) {}

TOpenFile& TOpenFile::operator=(TOpenFile&& other) noexcept {
    // Without this test a self-move would close the handle and then keep the invalid value.
    if (this != &other) {
        Reset();
        file_ = std::exchange(other.file_, INVALID_HANDLE_VALUE);
    }
    return *this;
}

std::error_code TOpenFile::Open(const std::filesystem::path& path, const TOpenOptions& options) {
    Reset();
    DWORD flags = FILE_ATTRIBUTE_NORMAL;
    if (!options.FollowLastLink)
        flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    if (options.Folder)
        flags |= FILE_FLAG_BACKUP_SEMANTICS;
    // No security attributes: the handle is not inherited by child processes.
    HANDLE handle =
        ::CreateFileW(path.c_str(), DesiredAccess(options.Access), ShareMode(options.Sharing),
                      nullptr, CreationDisposition(options.Creation), flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return LastError();
    TOpenFile opened(handle);
    // The flag opens a link itself rather than what it leads to; refused
    // here, as POSIX refuses it, and under Wine, where the flag opens the
    // file it leads to, found by the file's own name.
    if (!options.FollowLastLink)
        if (std::error_code error = CheckNoLink(opened, path))
            return error;
    if (options.RegularOnly) {
        if (::GetFileType(handle) != FILE_TYPE_DISK)
            return std::make_error_code(std::errc::invalid_argument);
        BY_HANDLE_FILE_INFORMATION information{};
        if (!::GetFileInformationByHandle(handle, &information))
            return LastError();
        if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return std::make_error_code(std::errc::is_a_directory);
    }
    *this = std::move(opened);
    return {};
}

// Ownership passes to the result, so the caller must not close the handle itself.
// INVALID_HANDLE_VALUE may be passed in and gives a closed file, which LockFolder relies on when
// its CreateFileW fails.
TOpenFile TOpenFile::Adopt(TNativeFile file) {
    return TOpenFile(file);
}

bool TOpenFile::IsOpen() const {
    return file_ != INVALID_HANDLE_VALUE;
}

std::error_code TOpenFile::ReadAt(std::uint64_t offset, std::span<char> bytes) const {
    while (!bytes.empty()) {
        // The cap keeps the size within a DWORD: a buffer of 2.5 GiB takes three calls, of 1, 1
        // and 0.5 GiB.
        const DWORD chunk = static_cast<DWORD>(std::min(bytes.size(), kMaxTransfer));
        OVERLAPPED position = At(offset);
        DWORD got = 0;
        if (!::ReadFile(file_, bytes.data(), chunk, &got, &position)) {
            // With an OVERLAPPED, a read starting at the end of the file fails with this error
            // instead of succeeding with no bytes; both outcomes give the same code.
            if (::GetLastError() == ERROR_HANDLE_EOF)
                return PastEndOfFile();
            return LastError();
        }
        if (got == 0)
            return PastEndOfFile();
        bytes = bytes.subspan(got);
        offset += got;
    }
    return {};
}

std::error_code TOpenFile::WriteAt(std::uint64_t offset, std::span<const char> bytes) const {
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min(bytes.size(), kMaxTransfer));
        OVERLAPPED position = At(offset);
        DWORD put = 0;
        if (!::WriteFile(file_, bytes.data(), chunk, &put, &position))
            return LastError();
        if (put == 0) // no progress and no error: the device takes nothing more
            return std::make_error_code(std::errc::no_space_on_device);
        bytes = bytes.subspan(put);
        offset += put;
    }
    return {};
}

// On failure `size` keeps the value the caller gave it.
std::error_code TOpenFile::Size(std::uint64_t& size) const {
    LARGE_INTEGER length{};
    if (!::GetFileSizeEx(file_, &length))
        return LastError();
    size = static_cast<std::uint64_t>(length.QuadPart);
    return {};
}

// The system refuses this on a handle opened without write access.
std::error_code TOpenFile::Flush() const {
    if (!::FlushFileBuffers(file_))
        return LastError();
    return {};
}

std::error_code TOpenFile::Close() {
    // Forgotten before the close, so that a failed close is not tried again by the destructor.
    HANDLE handle = std::exchange(file_, INVALID_HANDLE_VALUE);
    if (handle != INVALID_HANDLE_VALUE && !::CloseHandle(handle))
        return LastError();
    return {};
}

void TOpenFile::Reset() {
    if (file_ != INVALID_HANDLE_VALUE)
        ::CloseHandle(file_); // callers that need the close's verdict call Close
    file_ = INVALID_HANDLE_VALUE;
}

} // namespace quorbin
