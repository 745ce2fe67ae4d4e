// quorbin [DRIVE]: edits the boot settings in MSDOS.SYS of a Windows drive;
// quorbin --show / --set TARGET: reads or writes them without a window.

#include "application.h"
#include "command_line.h"
#include "drive_choice.h"
#include "drive_store.h"
#include "refusal.h"
#include "settings_command.h"
#include "standard_streams.h"

#include <QApplication>

namespace {

// Also when the drive given or chosen holds no system file.
constexpr int kNoDriveChosen = 1;
constexpr int kUsageError = 2;

} // namespace

int main(int argc, char* argv[]) {
    using namespace quorbin;
    const TCommandLine commandLine = ParseCommandLine({argv + 1, argv + argc});
    switch (commandLine.Action) {
    case TCommandAction::Help:
        StandardOutput() << UsageText();
        return 0;
    case TCommandAction::Version:
        StandardOutput() << VersionText();
        return 0;
    case TCommandAction::Error:
        StandardError() << "quorbin: " << commandLine.Error << "\n"
                        << "Try 'quorbin --help' for more information.\n";
        return kUsageError;
    case TCommandAction::Refused:
        ReportRefusal(commandLine.Error, argv[0]);
        return kNoDriveChosen;
    case TCommandAction::Show:
    case TCommandAction::Set: {
        auto store =
            OpenDriveStore({commandLine.Drive, {}, commandLine.Image}, commandLine.Partition);
        if (const std::string* error = std::get_if<std::string>(&store)) {
            StandardError() << "quorbin: " << *error << "\n";
            return kFileFailed;
        }
        return commandLine.Action == TCommandAction::Show
                   ? ShowSettings(std::get<TBootStore>(store), StandardOutput(), StandardError())
                   : SetSettings(std::get<TBootStore>(store), commandLine.Values, StandardError());
    }
    case TCommandAction::Edit:
        break;
    }

    // Qt sees the program name only: DRIVE is ours, even if it looks like
    // one of Qt's own options.
    int qtArgc = 1;
    // Wayland's app id, by which a dock shows the window under the desktop
    // entry's name and icon; on X11 the entry's StartupWMClass does that.
    QGuiApplication::setDesktopFileName(QStringLiteral(QUORBIN_APP_ID));
    QApplication qt(qtArgc, argv);
    const TDriveTarget drive =
        commandLine.Image ? TDriveTarget{std::nullopt, {}, commandLine.Image}
                          : ChooseDriveFolder(commandLine.Drive, std::filesystem::current_path(),
                                              AskForDriveFolder);
    if (!Resolved(drive)) {
        if (!drive.Refusal.empty())
            ReportRefusal(drive.Refusal, argv[0]);
        return kNoDriveChosen;
    }
    auto store = OpenDriveStore(drive, commandLine.Partition);
    if (const std::string* error = std::get_if<std::string>(&store)) {
        ReportRefusal(*error, argv[0]);
        return kNoDriveChosen;
    }
    TApplication application(std::move(std::get<TBootStore>(store)));
    return application.Run();
}
