// Runs the program with no display at all, as a script on a server would:
// a mode that tried to open a window would fail.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quorbin::test {

struct TProgramRun {
    int Status = -1; // the exit status, -1 when the program did not exit by itself
    std::string Out;
    std::string Err;
};

// Runs the program of the build, or the one given, with the environment
// less any display, plus the entries given ("NAME=value"). Its standard
// output is kept in Out, or goes to `outputFile` (as /dev/full) when given.
TProgramRun RunProgram(const std::vector<std::string>& args,
                       const std::filesystem::path& program = QUORBIN_BINARY,
                       const std::vector<std::string>& extraEnvironment = {},
                       const std::filesystem::path& outputFile = {});

} // namespace quorbin::test
