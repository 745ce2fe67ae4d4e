// Where the system file is when the command line does not say: "C:\" when
// C:\MSDOS.SYS exists, otherwise the system file or disk image the user
// picks.
#pragma once

#include <filesystem>
#include <optional>

namespace quorbin {

// The folder of Windows' own boot drive.
inline constexpr const char* kBootDriveFolder = "C:\\";

// Asks with the shell's file chooser for MSDOS.SYS of the Windows drive or a
// disk image; empty when the user cancels. Throws std::runtime_error when
// the chooser cannot be shown.
std::optional<std::filesystem::path> AskForDrive();

} // namespace quorbin
