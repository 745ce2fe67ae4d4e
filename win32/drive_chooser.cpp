#include "drive_chooser.h"

#include <shobjidl.h>
#include <windows.h>

#include <stdexcept>
#include <string>
#include <system_error>

namespace quorbin {

namespace {

// What the chooser offers to show; the first is the one it starts with.
const COMDLG_FILTERSPEC kFileKinds[] = {
    {L"MSDOS.SYS", L"MSDOS.SYS"},
    {L"Disk images (*.img;*.ima;*.hdd;*.vhd;*.vfd;*.raw)", L"*.img;*.ima;*.hdd;*.vhd;*.vfd;*.raw"},
    {L"All files (*.*)", L"*.*"},
};

void Check(HRESULT result, const char* step) {
    if (FAILED(result))
        throw std::runtime_error(std::string("The file chooser could not be shown (") + step +
                                 "): " + std::system_category().message(static_cast<int>(result)));
}

// Releases a COM object on every path out.
template <typename T> class TComPointer {
public:
    TComPointer() = default;
    ~TComPointer() {
        if (object_)
            object_->Release();
    }
    TComPointer(const TComPointer&) = delete;
    TComPointer& operator=(const TComPointer&) = delete;
    T* operator->() const { return object_; }
    T** Out() { return &object_; }

private:
    T* object_ = nullptr;
};

std::optional<std::filesystem::path> Ask() {
    TComPointer<IFileOpenDialog> dialog;
    Check(::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                             IID_IFileOpenDialog, reinterpret_cast<void**>(dialog.Out())),
          "CoCreateInstance");
    Check(dialog->SetTitle(L"Quorbin: choose MSDOS.SYS of the Windows drive, or a disk image"),
          "SetTitle");
    Check(dialog->SetFileTypes(static_cast<UINT>(std::size(kFileKinds)), kFileKinds),
          "SetFileTypes");
    FILEOPENDIALOGOPTIONS options = 0;
    Check(dialog->GetOptions(&options), "GetOptions");
    // MSDOS.SYS is a hidden system file, which the chooser leaves out unless
    // told to show such files.
    Check(
        dialog->SetOptions(options | FOS_FORCEFILESYSTEM | FOS_FILEMUSTEXIST | FOS_FORCESHOWHIDDEN),
        "SetOptions");
    const HRESULT shown = dialog->Show(nullptr);
    if (shown == HRESULT_FROM_WIN32(ERROR_CANCELLED))
        return std::nullopt;
    Check(shown, "Show");
    TComPointer<IShellItem> item;
    Check(dialog->GetResult(item.Out()), "GetResult");
    PWSTR path = nullptr;
    Check(item->GetDisplayName(SIGDN_FILESYSPATH, &path), "GetDisplayName");
    std::filesystem::path chosen(path);
    ::CoTaskMemFree(path);
    return chosen;
}

} // namespace

std::optional<std::filesystem::path> AskForDrive() {
    // The chooser needs COM on this thread, in a single-threaded apartment.
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    struct TComEnd {
        bool Started;
        ~TComEnd() {
            if (Started)
                ::CoUninitialize();
        }
    } end{SUCCEEDED(com)};
    return Ask();
}

} // namespace quorbin
