// quorbin.exe [DRIVE]: edits the boot settings in MSDOS.SYS of a Windows
// drive. A program without a console: whatever it has to say about its
// command line it says in a message box.

#include "application.h"
#include "drive_chooser.h"
#include "form1_logic.h"
#include "start_up.h"
#include "win32_text.h"

#include <commctrl.h>
#include <shellapi.h>
#include <windows.h>

#include <exception>
#include <string>
#include <vector>

namespace {

using namespace quorbin;

std::vector<std::string> Arguments() {
    int count = 0;
    LPWSTR* arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 1; arguments && i < count; ++i)
        args.push_back(Narrow(arguments[i]));
    ::LocalFree(arguments);
    return args;
}

void Tell(const std::string& text, bool isError) {
    ::MessageBoxW(nullptr, Widen(text).c_str(), Widen(kApplicationTitle).c_str(),
                  MB_OK | (isError ? MB_ICONSTOP : MB_ICONINFORMATION));
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_UPDOWN_CLASS |
                                                       ICC_BAR_CLASSES | ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&controls);
    try {
        const TStartUp start = StartUp(Arguments(), kBootDriveFolder, AskForDriveFolder);
        if (const auto* message = std::get_if<TStartUpMessage>(&start)) {
            if (!message->Text.empty())
                Tell(message->Text, message->IsError);
            return message->ExitCode;
        }
        TApplication application(std::get<std::filesystem::path>(start));
        return application.Run();
    } catch (const std::exception& error) {
        Tell(ErrorBoxText(error.what()), true);
        return 1;
    }
}
