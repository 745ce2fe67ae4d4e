// Starting a helper program (QEMU's tools, FUSE's unmount) without a shell:
// a fixed program path, fixed arguments, an environment of our own, no
// terminal, and a time limit after which it is killed, so that a hung tool
// cannot freeze the editor.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <sys/types.h>

namespace quorbin {

struct TToolResult {
    bool Started = false;  // false when the program could not be run at all
    bool TimedOut = false; // killed at the time limit; ExitStatus is then -1
    int ExitStatus = -1;   // -1 when it ended by a signal
    std::string Output;    // standard output, cut at the limit given
    bool OutputCut = false;
    std::string Errors; // standard error, cut at kMaxToolErrorText
};

inline constexpr std::size_t kMaxToolErrorText = 64 * 1024;

// A helper's step (an unmount) takes moments; a tool that has not ended
// after this long is taken as hung.
inline constexpr std::chrono::milliseconds kToolTimeLimit = std::chrono::seconds(30);

// Runs `program` (an absolute path) with `arguments` and exactly the
// `environment` given ("NAME=value"), standard input from /dev/null, in a
// process group of its own, and waits for it to end. When it has not ended
// within `timeLimit`, the group is killed, the program reaped, and the
// result says TimedOut.
TToolResult RunTool(const std::string& program, const std::vector<std::string>& arguments,
                    const std::vector<std::string>& environment, std::size_t maxOutput,
                    std::chrono::milliseconds timeLimit = kToolTimeLimit);

// "30 seconds", "1 second", "250 milliseconds".
std::string DurationText(std::chrono::milliseconds duration);

// "<who> did not finish within 30 seconds": the message for a tool killed at
// its time limit.
std::string DidNotFinishText(std::string_view who, std::chrono::milliseconds timeLimit);

// The same message as an error code, for a step that reports its failure as
// one: its message() is that text.
std::error_code ToolTimedOut(std::string_view who, std::chrono::milliseconds timeLimit);

// Ends a child of this process that may not answer: asks it to end
// (SIGTERM), gives it `grace` to do so, then kills it (SIGKILL); reaps it.
// Never waits longer than `grace` and a few seconds more: a child the kill
// cannot reach (stuck in the kernel) is left. True when it ended before the
// kill.
bool EndChild(pid_t pid, std::chrono::milliseconds grace);

// The first of the usual program folders that holds `name` as an executable
// file; empty when none does. The user's PATH is not searched: what runs on
// their disk image must not depend on it.
std::string FindTool(const std::string& name);

// The strings as the NULL-ended array of C strings that exec takes for its
// arguments and environment; valid while the strings live.
std::vector<char*> ExecArray(const std::vector<std::string>& strings);

} // namespace quorbin
