// quorbin.exe [DRIVE | [--partition N] IMAGE]: edits the boot settings in
// MSDOS.SYS of a Windows drive or of a disk image's boot volume in a window;
// quorbin.exe --show / --set TARGET: reads or writes them without one. The
// command line is the Linux program's, parsed and run by the same code; its
// answers go to the console or file that started it, and only the window's
// refusals come in message boxes.

#include "application.h"
#include "command_line.h"
#include "drive_chooser.h"
#include "drive_store.h"
#include "exit_status.h"
#include "form1_logic.h"
#include "standard_streams.h"
#include "start_drive.h"
#include "win32_text.h"
#include "windowless_run.h"

#include <commctrl.h>
#include <shellapi.h>
#include <windows.h>

#include <exception>
#include <string>
#include <vector>

namespace {

using namespace quorbin;

// The arguments without the program name, as UTF-8.
std::vector<std::string> Arguments() {
    int count = 0;
    LPWSTR* arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 1; arguments && i < count; ++i)
        args.push_back(Narrow(arguments[i]));
    ::LocalFree(arguments);
    return args;
}

// A refusal, as the Linux window says it: on standard error, when there is
// one to write to, and in a box.
int Refuse(const std::string& text) {
    StandardError() << "quorbin: " << text << "\n" << std::flush;
    ::MessageBoxW(nullptr, Widen(text).c_str(), Widen(kApplicationTitle).c_str(),
                  MB_OK | MB_ICONSTOP);
    return kExitNoDrive;
}

int RunWindow(const TCommandLine& commandLine) {
    if (commandLine.Action == TCommandAction::Refused)
        return Refuse(commandLine.Error);
    const TDriveTarget drive =
        commandLine.Image ? TDriveTarget{std::nullopt, {}, commandLine.Image}
                          : ChooseDriveFolder(commandLine.Drive, kBootDriveFolder, AskForDrive);
    if (!Resolved(drive))
        return drive.Refusal.empty() ? kExitNoDrive : Refuse(drive.Refusal);
    auto store = OpenDriveStore(drive, commandLine.Partition, TImageAccess::ReadWrite);
    if (const std::string* error = std::get_if<std::string>(&store))
        return Refuse(*error);
    TApplication application(std::move(std::get<TBootStore>(store)));
    if (const std::optional<std::string>& refusal = application.StartRefusal())
        return Refuse(*refusal);
    return application.Run();
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    try {
        const TCommandLine commandLine = ParseCommandLine(Arguments());
        if (const std::optional<int> status = RunWithoutWindow(commandLine))
            return *status;
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_UPDOWN_CLASS |
                                                           ICC_BAR_CLASSES | ICC_WIN95_CLASSES};
        ::InitCommonControlsEx(&controls);
        return RunWindow(commandLine);
    } catch (const std::exception& error) {
        StandardError() << "quorbin: " << error.what() << "\n" << std::flush;
        ::MessageBoxW(nullptr, Widen(ErrorBoxText(error.what())).c_str(),
                      Widen(kApplicationTitle).c_str(), MB_OK | MB_ICONSTOP);
        return kExitNoWindow;
    }
}
