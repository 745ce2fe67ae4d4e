// quorbin [DRIVE]: edits the boot settings in MSDOS.SYS of a Windows drive;
// quorbin --show / --set TARGET: reads or writes them without a window.

#include "command_line.h"
#include "display.h"
#include "drive_store.h"
#include "settings_command.h"
#include "standard_streams.h"
#include "window_module.h"

namespace {

constexpr int kUsageError = 2;

// The exit status of a mode that answers on standard output: done only when
// the answer got there.
int AnswerWritten() {
    using namespace quorbin;
    const std::string failure = StandardOutputFailure();
    if (failure.empty())
        return 0;
    StandardError() << "quorbin: write error: " << failure << "\n";
    return kFileFailed;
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
        return kUsageError;
    case TCommandAction::Unreadable:
        StandardError() << "quorbin: " << commandLine.Error << "\n";
        return kFileFailed;
    case TCommandAction::Refused:
    case TCommandAction::Edit:
        // Without a display Qt would abort; decided before Qt is loaded.
        if (!DisplayNamed()) {
            StandardError() << "quorbin: "
                            << (commandLine.Action == TCommandAction::Refused ? commandLine.Error
                                                                              : NoDisplayText())
                            << "\n";
            return commandLine.Action == TCommandAction::Refused ? kNoDriveChosen : kNoDisplay;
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
            return kFileFailed;
        }
        return commandLine.Action == TCommandAction::Show
                   ? ShowSettings(std::get<TBootStore>(store), StandardOutput(), StandardError())
                   : SetSettings(std::get<TBootStore>(store), commandLine.Values, StandardError());
    }
    }
    return kUsageError; // not reached: every action is handled above
}
