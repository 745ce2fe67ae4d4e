#include "own_file_windows.h"

#include "store_errors.h"

#include <string>
#include <string_view>
#include <vector>

#include <windows.h>

namespace quorbin {

namespace {

std::error_code LastError() {
    return {static_cast<int>(::GetLastError()), std::system_category()};
}

// The name the system gives an open file or folder: the drive's letter and
// the names as they are on the disk, every link on the way resolved.
std::error_code FinalNameOf(HANDLE handle, std::wstring& name) {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length =
            ::GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0)
            return LastError();
        if (length < buffer.size()) {
            name.assign(buffer.data(), length);
            return {};
        }
        buffer.resize(length + 1); // the length it needs, its terminator included
    }
}

bool SameName(std::wstring_view a, std::wstring_view b) {
    // Names on Windows differ only by more than letter case.
    return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                  static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

std::wstring_view WithoutEndingSeparator(std::wstring_view name) {
    if (!name.empty() && name.back() == L'\\')
        name.remove_suffix(1);
    return name;
}

// Whether the open file's final name is its folder's final name and the
// last name of `path`: a link at the name leads to a name elsewhere (Wine
// resolves it so, and so does Windows for a link it followed).
std::error_code CheckFinalName(HANDLE file, const std::filesystem::path& path) {
    std::filesystem::path folder = path.parent_path();
    if (folder.empty())
        folder = ".";
    // The folder itself may be reached through a link: its final name is
    // where the file must be.
    TOpenFile folderFile = TOpenFile::Adopt(
        ::CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!folderFile.IsOpen())
        return LastError();
    std::wstring folderName;
    std::wstring fileName;
    if (std::error_code error = FinalNameOf(folderFile.Native(), folderName))
        return error;
    if (std::error_code error = FinalNameOf(file, fileName))
        return error;
    const std::size_t separator = fileName.rfind(L'\\');
    if (separator == std::wstring::npos)
        return make_error_code(TStoreError::LinkedName);
    const std::wstring_view fileFolder = std::wstring_view(fileName).substr(0, separator);
    const std::wstring_view leaf = std::wstring_view(fileName).substr(separator + 1);
    if (!SameName(fileFolder, WithoutEndingSeparator(folderName)) ||
        !SameName(leaf, path.filename().wstring()))
        return make_error_code(TStoreError::LinkedName);
    return {};
}

} // namespace

std::error_code CheckNoLink(const TOpenFile& file, const std::filesystem::path& path) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!::GetFileInformationByHandleEx(file.Native(), FileAttributeTagInfo, &tag, sizeof tag))
        return LastError();
    if ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return make_error_code(TStoreError::LinkedName);
    return CheckFinalName(file.Native(), path);
}

std::error_code OpenOwnFile(const std::filesystem::path& path, const TOwnFileOpen& how,
                            TOpenFile& file, TOwnFileFacts* facts) {
    file.Reset();
    // No security attributes: the handle is not inherited by child processes.
    TOpenFile opened = TOpenFile::Adopt(
        ::CreateFileW(path.c_str(), how.Access, how.Sharing, nullptr, how.Creation,
                      (how.Attributes != 0 ? how.Attributes : FILE_ATTRIBUTE_NORMAL) |
                          FILE_FLAG_OPEN_REPARSE_POINT,
                      nullptr));
    if (!opened.IsOpen())
        return LastError();
    if (::GetFileType(opened.Native()) != FILE_TYPE_DISK)
        return std::make_error_code(std::errc::invalid_argument);
    if (std::error_code error = CheckNoLink(opened, path))
        return error;
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(opened.Native(), &information))
        return LastError();
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return std::make_error_code(std::errc::is_a_directory);
    if (facts != nullptr) {
        facts->Attributes = information.dwFileAttributes;
        facts->Names = information.nNumberOfLinks;
    }
    file = std::move(opened);
    return {};
}

std::error_code DeleteWhenClosed(const TOpenFile& file) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    if (!::SetFileInformationByHandle(file.Native(), FileDispositionInfo, &disposition,
                                      sizeof disposition))
        return LastError();
    return {};
}

std::error_code SetAttributesOf(const TOpenFile& file, std::uint32_t attributes) {
    // Times of zero stay as they are. Zero attributes would too: NORMAL is
    // the call's word for none.
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
    if (!::SetFileInformationByHandle(file.Native(), FileBasicInfo, &basic, sizeof basic))
        return LastError();
    return {};
}

} // namespace quorbin
