// quorbin [DRIVE]: edits the boot settings in MSDOS.SYS of a Windows drive;
// quorbin --show / --set TARGET: reads or writes them without a window.

#include "command_line.h"
#include "display.h"
#include "exit_status.h"
#include "standard_streams.h"
#include "window_module.h"
#include "windowless_run.h"

int main(int argc, char* argv[]) {
    using namespace quorbin;
    const TCommandLine commandLine = ParseCommandLine({argv + 1, argv + argc});
    if (const std::optional<int> status = RunWithoutWindow(commandLine))
        return *status;
    // Without a display Qt would abort; decided before Qt is loaded.
    if (!DisplayNamed()) {
        const bool refused = commandLine.Action == TCommandAction::Refused;
        StandardError() << "quorbin: " << (refused ? commandLine.Error : NoDisplayText()) << "\n";
        return refused ? kExitNoDrive : kExitNoWindow;
    }
    return RunWindowModule(commandLine, argv[0]);
}
