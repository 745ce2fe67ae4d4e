#include "windowless_run.h"

#include "command_line.h"
#include "drive_store.h"
#include "exit_status.h"
#include "partitions_command.h"
#include "settings_command.h"
#include "standard_streams.h"

namespace quorbin {

namespace {

// The exit status of a mode that answers on standard output: done only when
// the answer got there.
int AnswerWritten() {
    const std::string failure = StandardOutputFailure();
    if (failure.empty())
        return kExitDone;
    StandardError() << "quorbin: write error: " << failure << "\n";
    return kExitFileFailed;
}

int ShowOrSet(const TCommandLine& commandLine) {
    auto store = OpenDriveStore(
        {commandLine.Drive, {}, commandLine.Image}, commandLine.Partition,
        commandLine.Action == TCommandAction::Show ? TImageAccess::Read : TImageAccess::ReadWrite);
    if (const std::string* error = std::get_if<std::string>(&store)) {
        StandardError() << "quorbin: " << *error << "\n";
        return kExitFileFailed;
    }
    return commandLine.Action == TCommandAction::Show
               ? ShowSettings(std::get<TBootStore>(store), StandardOutput(), StandardError())
               : SetSettings(std::get<TBootStore>(store), commandLine.Values, StandardError());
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
        return ShowOrSet(commandLine);
    case TCommandAction::Partitions:
        return ListPartitions(*commandLine.Image, StandardOutput(), StandardError());
    case TCommandAction::Refused:
    case TCommandAction::Edit:
        return std::nullopt;
    }
    return kExitUsage; // not reached: every action is handled above
}

} // namespace quorbin
