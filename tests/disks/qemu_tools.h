// QEMU's own tools for the tests of our disks against them: each run
// without a shell under a time limit, its configuration and locale our own.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quorbin::test {

// QEMU's home for every run: made once, wherever the temporary folder is
// when it is first asked for.
const std::filesystem::path& ToolHome();
// The tool's exit status; its output in `said`.
int Qemu(const std::string& tool, std::vector<std::string> arguments, std::string* said = nullptr);
// The same, failing the test unless the tool succeeds; its output.
std::string QemuOk(const std::string& tool, std::vector<std::string> arguments);
// The disk's bytes as QEMU reads them.
std::string QemuReads(const std::filesystem::path& image, const char* format);

} // namespace quorbin::test
