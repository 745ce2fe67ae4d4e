// The modes of the command line that open no window (--help, --version,
// --show, --set, --partitions and a wrong command line), run alike by the
// Linux program and by quorbin.exe.
#pragma once

#include <optional>

namespace quorbin {

struct TCommandLine;

// Runs the command line when it wants no window, writing to standard output
// and standard error; returns its exit status. Empty when it wants the
// window: the editor, or the window's refusal of the drive.
std::optional<int> RunWithoutWindow(const TCommandLine& commandLine);

} // namespace quorbin
