// The entry of the editor's window module: the start of a program that shows
// windows, once the command line has asked for one.
#include "application.h"
#include "command_line.h"
#include "display.h"
#include "drive_choice.h"
#include "drive_store.h"
#include "exit_status.h"
#include "qt_start.h"
#include "refusal.h"
#include "window_module.h"

#include <QApplication>

#include <type_traits>

extern "C" __attribute__((visibility("default"))) int
QuorbinWindowMain(const quorbin::TCommandLine& commandLine, char* programName) {
    using namespace quorbin;
    if (commandLine.Action == TCommandAction::Refused) {
        ReportRefusal(commandLine.Error, programName);
        return kExitNoDrive;
    }
    // Qt sees the program name only: DRIVE is ours, even if it looks like
    // one of Qt's own options.
    int qtArgc = 1;
    char* qtArgv[] = {programName, nullptr};
    // Wayland's app id, by which a dock shows the window under the desktop
    // entry's name and icon; on X11 the entry's StartupWMClass does that.
    QGuiApplication::setDesktopFileName(QStringLiteral(QUORBIN_APP_ID));
    const std::unique_ptr<QApplication> qt =
        StartQt(qtArgc, qtArgv, NoDisplayText(), kExitNoWindow);
    const TDriveTarget drive =
        commandLine.Image ? TDriveTarget{std::nullopt, {}, commandLine.Image}
                          : ChooseDriveFolder(commandLine.Drive, std::filesystem::current_path(),
                                              AskForDriveFolder);
    if (!Resolved(drive)) {
        if (!drive.Refusal.empty())
            ReportRefusal(drive.Refusal, programName);
        return kExitNoDrive;
    }
    auto store = OpenDriveStore(drive, commandLine.Partition, TImageAccess::ReadWrite);
    if (const std::string* error = std::get_if<std::string>(&store)) {
        ReportRefusal(*error, programName);
        return kExitNoDrive;
    }
    TApplication application(std::move(std::get<TBootStore>(store)));
    if (const std::optional<std::string>& refusal = application.StartRefusal()) {
        ReportRefusal(*refusal, programName);
        return kExitNoDrive;
    }
    return application.Run();
}

// The entry's type is the one the program calls it by.
static_assert(std::is_same_v<decltype(&QuorbinWindowMain), quorbin::TWindowMain>);
