// quorbin [DRIVE]: edits the boot settings in MSDOS.SYS of a Windows drive;
// quorbin --show / --set TARGET: reads or writes them without a window.

#include "command_line.h"
#include "display.h"
#include "drive_store.h"
#include "exit_status.h"
#include "settings_command.h"
#include "standard_streams.h"
#include "window_module.h"

namespace {

// The exit status of a mode that answers on standard output: done only when
// the answer got there.
int AnswerWritten() {
    using namespace quorbin;
    const std::string failure = StandardOutputFailure();
    if (failure.empty())
        return kExitDone;
    StandardError() << "quorbin: write error: " << failure << "\n";
    return kExitFileFailed;
}

} // namespace

int main(int argc, char* argv[]) {
    using namespace quorbin;
    const TCommandLine commandLine = ParseCommandLine({argv + 1, argv + argc});
    switch (commandLine.Action) {
    case TCommandAction::Help:
        StandardOutput() << UsageText();
        return AnswerWritten();
    case TCommandAction::Version:
        StandardOutput() << VersionText();
        return AnswerWritten();
    case TCommandAction::Error:
        StandardError() << "quorbin: " << commandLine.Error << "\n"
                        << "Try 'quorbin --help' for more information.\n";
        return kExitUsage;
    case TCommandAction::Unreadable:
        StandardError() << "quorbin: " << commandLine.Error << "\n";
        return kExitFileFailed;
    case TCommandAction::Refused:
    case TCommandAction::Edit:
        // Without a display Qt would abort; decided before Qt is loaded.
        if (!DisplayNamed()) {
            StandardError() << "quorbin: "
                            << (commandLine.Action == TCommandAction::Refused ? commandLine.Error
                                                                              : NoDisplayText())
                            << "\n";
            return commandLine.Action == TCommandAction::Refused ? kExitNoDrive : kExitNoWindow;
        }
        return RunWindowModule(commandLine, argv[0]);
    case TCommandAction::Show:
    case TCommandAction::Set: {
        auto store =
            OpenDriveStore({commandLine.Drive, {}, commandLine.Image}, commandLine.Partition,
                           commandLine.Action == TCommandAction::Show ? TImageAccess::Read
                                                                      : TImageAccess::ReadWrite);
        if (const std::string* error = std::get_if<std::string>(&store)) {
            StandardError() << "quorbin: " << *error << "\n";
            return kExitFileFailed;
        }
        return commandLine.Action == TCommandAction::Show
                   ? ShowSettings(std::get<TBootStore>(store), StandardOutput(), StandardError())
                   : SetSettings(std::get<TBootStore>(store), commandLine.Values, StandardError());
    }
    }
    return kExitUsage; // not reached: every action is handled above
}
