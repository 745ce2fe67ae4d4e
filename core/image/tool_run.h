// Starting a helper program (mtools, QEMU's tools) without a shell: a fixed
// program path, fixed arguments, an environment of our own, no terminal.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quorbin {

struct TToolResult {
    bool Started = false; // false when the program could not be run at all
    int ExitStatus = -1;  // -1 when it ended by a signal
    std::string Output;   // standard output, cut at the limit given
    bool OutputCut = false;
    std::string Errors; // standard error, cut at kMaxToolErrorText
};

inline constexpr std::size_t kMaxToolErrorText = 64 * 1024;

// Runs `program` (an absolute path) with `arguments` and exactly the
// `environment` given ("NAME=value"), standard input from /dev/null, and
// waits for it to end.
TToolResult RunTool(const std::string& program, const std::vector<std::string>& arguments,
                    const std::vector<std::string>& environment, std::size_t maxOutput);

// The first of the usual program folders that holds `name` as an executable
// file; empty when none does. The user's PATH is not searched: what runs on
// their disk image must not depend on it.
std::string FindTool(const std::string& name);

} // namespace quorbin
