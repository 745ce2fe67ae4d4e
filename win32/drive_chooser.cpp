#include "drive_chooser.h"

#include "drive_chooser_entries.h"
#include "win32_text.h"

#include <shobjidl.h>
#include <windows.h>

#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace quorbin {

namespace {

// What the chooser offers to show, the one it starts with first: the
// entries of the window logic, which lists only the images this build opens
// (VHDX is refused here, and shows under all files), as the shell writes
// them: "VHD images (*.vhd)". The texts live as long as the chooser.
struct TFileKinds {
    std::vector<std::wstring> Labels, Patterns;
    std::vector<COMDLG_FILTERSPEC> Specs;
};

TFileKinds FileKinds() {
    TFileKinds kinds;
    for (const TChooserEntry& entry : DriveChooserEntries()) {
        std::string patterns;
        for (const std::string& pattern : entry.Patterns)
            patterns += (patterns.empty() ? "" : ";") + pattern;
        kinds.Labels.push_back(Widen(entry.Label + " (" + patterns + ")"));
        kinds.Patterns.push_back(Widen(patterns));
    }
    kinds.Labels.push_back(L"All files (*.*)");
    kinds.Patterns.push_back(L"*.*");
    for (std::size_t i = 0; i < kinds.Labels.size(); ++i)
        kinds.Specs.push_back({kinds.Labels[i].c_str(), kinds.Patterns[i].c_str()});
    return kinds;
}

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
    Check(dialog->SetTitle(Widen(kDriveChooserTitle).c_str()), "SetTitle");
    const TFileKinds kinds = FileKinds();
    Check(dialog->SetFileTypes(static_cast<UINT>(kinds.Specs.size()), kinds.Specs.data()),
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
