// The file services on kernel32. Paths go to the wide ("W") calls because
// std::filesystem::path holds UTF-16 on Windows; the "A" calls are the same
// calls behind a code page conversion that could only lose characters.
#include "file_services.h"

#include "open_file.h"
#include "own_file_windows.h"
#include "temporary_file_names.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <windows.h>
// windows.h names kernel32's own ReplaceFileA so; ours is a different call.
#undef ReplaceFile

namespace quorbin {

namespace {

constexpr DWORD kReadChunk = 64 * 1024;

std::error_code LastError() {
    return {static_cast<int>(::GetLastError()), std::system_category()};
}

bool IsMissing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The attributes are the folder's own file's: a link is not followed, and a
// file with a second name elsewhere is not marked, since the marks would
// change that other file too. (A save replaces either with a file of its
// own, which then takes the marks.) Folders and devices are not files that
// the store may read or mark.
std::optional<TOwnFileFacts> OpenForAttributes(const std::filesystem::path& path, DWORD access,
                                               TOpenFile& file) {
    TOwnFileFacts facts;
    // Only whether it opened matters to these callers: a link, a folder or
    // a file that cannot be opened has no attributes for the store.
    if (OpenOwnFile(path, {access, kShareAll, OPEN_EXISTING, 0}, file, &facts))
        return std::nullopt;
    return facts;
}

// Takes the read-only mark off the folder's own file at `target` for a
// rename over it, which Windows refuses on a read-only file; the attributes
// it had, to put back should the rename fail. Nothing is taken off a link
// (the rename replaces the link itself) or a file with a second name.
std::optional<DWORD> LiftReadOnly(const std::filesystem::path& target) {
    TOpenFile file;
    const std::optional<TOwnFileFacts> facts =
        OpenForAttributes(target, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, file);
    if (!facts || facts->Names > 1 || (facts->Attributes & FILE_ATTRIBUTE_READONLY) == 0)
        return std::nullopt;
    if (SetAttributesOf(file, facts->Attributes & ~FILE_ATTRIBUTE_READONLY))
        return std::nullopt; // the rename then fails, and says why
    return facts->Attributes;
}

bool WriteAll(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD chunk = bytes.size() > kReadChunk ? kReadChunk : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0)
            return false;
        bytes.remove_prefix(written);
    }
    return true;
}

// Renames an open file (opened with DELETE access), replacing the target,
// as MoveFileExW does after opening its source. The kernel call takes an NT
// path: \??\ before a drive path, \??\UNC\ before a share.
bool RenameOpenFile(HANDLE file, const std::filesystem::path& target) {
    std::error_code error;
    const std::wstring full = std::filesystem::absolute(target, error).wstring();
    if (error) {
        ::SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    const std::wstring ntPath =
        full.starts_with(L"\\\\") ? L"\\??\\UNC\\" + full.substr(2) : L"\\??\\" + full;
    const std::size_t nameBytes = ntPath.size() * sizeof(wchar_t);
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + nameBytes);
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(nameBytes);
    std::memcpy(info->FileName, ntPath.data(), nameBytes);
    return ::SetFileInformationByHandle(file, FileRenameInfo, info,
                                        static_cast<DWORD>(buffer.size())) != 0;
}

} // namespace

void RemoveUnownedTemporaryFile(const std::filesystem::path& path) {
    // A running save holds its file open sharing nothing, so that this open
    // fails for it. A leftover that stays, as one that is a link, only takes
    // up room: Wine would delete the file a link leads to, so none is
    // deleted, not even the link itself.
    TOpenFile file;
    if (OpenOwnFile(path, {DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE, 0, OPEN_EXISTING, 0}, file))
        return;
    (void)DeleteWhenClosed(file); // a failure leaves a leftover, as above
}

TFileRead ReadRegularFile(const std::filesystem::path& path) {
    TFileRead read;
    // Sharing everything: another program that has the file open must not
    // make the load fail, and the load must not make its writes fail.
    TOpenFile file = TOpenFile::Adopt(::CreateFileW(
        path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsOpen()) {
        read.Error = LastError();
        read.Result = IsMissing(::GetLastError()) ? TReadResult::Missing : TReadResult::Failed;
        return read;
    }
    auto failed = [](std::error_code error) {
        TFileRead failure;
        failure.Error = error;
        return failure;
    };
    BY_HANDLE_FILE_INFORMATION information{};
    if (::GetFileType(file.Native()) != FILE_TYPE_DISK)
        return failed(std::make_error_code(std::errc::invalid_argument));
    if (!::GetFileInformationByHandle(file.Native(), &information))
        return failed(LastError());
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return failed(std::make_error_code(std::errc::is_a_directory));
    const std::uintmax_t size =
        (static_cast<std::uintmax_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    if (size > kMaxSystemFileSize)
        return failed(std::make_error_code(std::errc::file_too_large));
    read.Bytes.reserve(static_cast<std::size_t>(size));
    std::string chunk(kReadChunk, '\0');
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file.Native(), chunk.data(), kReadChunk, &got, nullptr))
            return failed(LastError());
        if (got == 0)
            break;
        if (read.Bytes.size() + got > kMaxSystemFileSize) // grew past the limit while being read
            return failed(std::make_error_code(std::errc::file_too_large));
        read.Bytes.append(chunk.data(), got);
    }
    read.Result = TReadResult::Read;
    return read;
}

std::optional<std::uint32_t> ReadFileAttributes(const std::filesystem::path& path) {
    TOpenFile file;
    const std::optional<TOwnFileFacts> facts = OpenForAttributes(path, FILE_READ_ATTRIBUTES, file);
    if (!facts)
        return std::nullopt;
    return facts->Attributes;
}

bool WriteFileAttributes(const std::filesystem::path& path, std::uint32_t attributes) {
    TOpenFile file;
    const std::optional<TOwnFileFacts> facts =
        OpenForAttributes(path, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, file);
    return facts && facts->Names == 1 && !SetAttributesOf(file, attributes);
}

std::error_code ReplaceFile(const std::filesystem::path& target,
                            std::span<const std::string_view> pieces, TFlush flush,
                            std::optional<unsigned> /*mode: no permission bits*/) {
    std::filesystem::path folder = target.parent_path();
    if (folder.empty())
        folder = ".";

    std::mt19937 random(std::random_device{}());
    std::filesystem::path temporary;
    TOpenFile file;
    for (int attempt = 0; attempt < kTemporaryNameAttempts && !file.IsOpen(); ++attempt) {
        temporary = folder / NewTemporaryFileName(random);
        // No sharing: nothing else may write into the new file, or delete it,
        // before it is in place. DELETE access lets the handle rename it.
        file = TOpenFile::Adopt(::CreateFileW(temporary.c_str(), GENERIC_WRITE | DELETE, 0, nullptr,
                                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.IsOpen() && ::GetLastError() != ERROR_FILE_EXISTS &&
            ::GetLastError() != ERROR_ALREADY_EXISTS)
            return LastError();
    }
    if (!file.IsOpen())
        return std::make_error_code(std::errc::file_exists);

    auto fail = [&](std::error_code error) {
        // Through the handle: the file made here goes, whatever the name
        // stands for by now. Should it stay, the next start removes it.
        (void)DeleteWhenClosed(file);
        file.Reset();
        return error;
    };
    for (std::string_view piece : pieces)
        if (!WriteAll(file.Native(), piece))
            return fail(LastError());
    if (flush == TFlush::Yes && !::FlushFileBuffers(file.Native()))
        return fail(LastError());
    // A rename, not a copy: a link standing at the target is replaced, never
    // written through, and the target is either the old file or the new one.
    // It goes through the open handle, so that the file stays held until it
    // is in place.
    // Windows refuses to rename over a read-only file: the mark comes off
    // for the rename and goes back on if it fails. (The new file comes with
    // attributes of its own.)
    const std::optional<DWORD> lifted = LiftReadOnly(target);
    if (!RenameOpenFile(file.Native(), target)) {
        const std::error_code error = LastError();
        if (lifted)
            // If this fails too, the file stays unmarked; the rename's error is the one told.
            (void)WriteFileAttributes(target, *lifted);
        return fail(error);
    }
    // The rename stands: a flush or close error cannot undo it.
    if (flush == TFlush::Yes)
        ::FlushFileBuffers(file.Native());
    file.Close();
    return {};
}

} // namespace quorbin
