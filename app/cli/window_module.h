// The editor's windows are a module of their own, loaded only when a window
// is wanted, so that the command line's modes start without loading Qt.
#pragma once

#include "exit_status.h"

namespace quorbin {

struct TCommandLine;

// The module's file, in the program's private library folder once installed
// and beside the program in the build.
inline constexpr char kWindowModuleFile[] = "quorbin-window.so";
// Its one entry: shows the refusal of the command line's drive, or runs the
// editor. Returns the exit status.
inline constexpr char kWindowMainName[] = "QuorbinWindowMain";
using TWindowMain = int (*)(const TCommandLine& commandLine, char* programName);

// Loads the module and runs its entry; when it cannot be loaded, says why on
// standard error and returns kExitNoWindow.
int RunWindowModule(const TCommandLine& commandLine, char* programName);

} // namespace quorbin
