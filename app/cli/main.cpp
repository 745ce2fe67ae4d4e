// quorbin [DRIVE]: edits the boot settings in MSDOS.SYS of a Windows drive;
// quorbin --show / --set TARGET: reads or writes them without a window.

#include "command_line.h"
#include "drive_store.h"
#include "settings_command.h"
#include "standard_streams.h"
#include "window_module.h"

namespace {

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
    case TCommandAction::Unreadable:
        StandardError() << "quorbin: " << commandLine.Error << "\n";
        return kFileFailed;
    case TCommandAction::Refused:
    case TCommandAction::Edit:
        return RunWindowModule(commandLine, argv[0]);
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
    }
    return kUsageError; // not reached: every action is handled above
}
