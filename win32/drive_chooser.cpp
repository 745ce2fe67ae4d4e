#include "drive_chooser.h"

#include <shlobj.h>
#include <windows.h>

namespace quorbin {

std::optional<std::filesystem::path> AskForDriveFolder() {
    // The chooser needs COM on this thread, in a single-threaded apartment.
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    BROWSEINFOW browse{};
    browse.lpszTitle = L"Quorbin: choose the Windows drive (the folder with MSDOS.SYS)";
    browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    std::optional<std::filesystem::path> chosen;
    if (PIDLIST_ABSOLUTE item = ::SHBrowseForFolderW(&browse)) {
        wchar_t folder[MAX_PATH] = L"";
        if (::SHGetPathFromIDListW(item, folder))
            chosen = std::filesystem::path(folder);
        ::CoTaskMemFree(item);
    }
    if (SUCCEEDED(com))
        ::CoUninitialize();
    return chosen;
}

} // namespace quorbin
