// The scratch drive Q: that tests/windows/wine-run.sh maps for each run, so
// that the Windows tests work on a drive root without touching C:\.
#pragma once

#include <filesystem>
#include <string>

namespace quorbin::test {

// "Q:\" after checking the marker file that the runner puts there; throws
// when the drive is not such a scratch drive, so that no test ever writes to
// a real one.
std::filesystem::path ScratchDrive();

// The DOS attributes as kernel32 reports them, read without our own code.
unsigned long AttributesOf(const std::filesystem::path& path);

// Removes the files that one test leaves at the root of the scratch drive.
void ClearScratchDriveRoot();

} // namespace quorbin::test
