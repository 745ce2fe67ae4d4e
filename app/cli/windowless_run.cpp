#include "windowless_run.h"

#include "command_line.h"
#include "copy_command.h"
#include "drive_store.h"
#include "exit_status.h"
#include "partitions_command.h"
#include "refusal_status.h"
#include "settings_command.h"
#include "standard_streams.h"

namespace quorbin {

namespace {

// The exit status of a mode that answers on standard output: done only when
// the answer got there.
int AnswerWritten() {
    // Call this only after the text has been streamed, as it reports on what was written until
    // now.
    const std::string failure = StandardOutputFailure();
    if (failure.empty())
        return kExitDone;
    StandardError() << "quorbin: write error: " << failure << "\n";
    return kExitFileFailed;
}

// --show, --set, --restore and --show-copy: the target's store opened, for
// reading only when nothing is to be written, then the mode run on it.
int RunOnStore(const TCommandLine& commandLine) {
    const bool reads = commandLine.Action == TCommandAction::Show ||
                       commandLine.Action == TCommandAction::ShowCopy;
    auto opened = OpenDriveStore({commandLine.Drive, {}, commandLine.Image}, commandLine.Partition,
                                 reads ? TImageAccess::Read : TImageAccess::ReadWrite);
    if (const std::string* error = std::get_if<std::string>(&opened)) {
        StandardError() << "quorbin: " << *error << "\n";
        // Only an image is refused here: a folder's store always opens.
        return commandLine.Image ? StatusOfImageRefusal(*error, *commandLine.Image)
                                 : kExitFileFailed;
    }
    const TBootStore& store = std::get<TBootStore>(opened);
    switch (commandLine.Action) {
    case TCommandAction::Show:
        return ShowSettings(store, StandardOutput(), StandardError());
    case TCommandAction::Set:
        return SetSettings(store, commandLine.Values, StandardError());
    case TCommandAction::Restore:
        return RestoreCopyCommand(store, *commandLine.Copy, StandardError());
    case TCommandAction::ShowCopy:
        return ShowCopyCommand(store, *commandLine.Copy, StandardOutput(), StandardError());
    default:
        break;
    }
    return kExitUsage; // not reached: only the modes above come here
}

} // namespace

std::optional<int> RunWithoutWindow(const TCommandLine& commandLine) {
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
    case TCommandAction::Show:
    case TCommandAction::Set:
    case TCommandAction::Restore:
    case TCommandAction::ShowCopy:
        return RunOnStore(commandLine);
    case TCommandAction::Partitions:
        return ListPartitions(*commandLine.Image, StandardOutput(), StandardError());
    case TCommandAction::Refused:
    case TCommandAction::Edit:
        return std::nullopt;
    }
    return kExitUsage; // not reached: every action is handled above
}

} // namespace quorbin
