// Where the system file is when the command line does not say: "C:\" when
// C:\MSDOS.SYS exists, otherwise the folder or drive the user picks.
#pragma once

#include <filesystem>
#include <optional>

namespace quorbin {

// The folder of Windows' own boot drive.
inline constexpr const char* kBootDriveFolder = "C:\\";

// Asks for the Windows drive with the shell's folder chooser; empty when the
// user cancels.
std::optional<std::filesystem::path> AskForDriveFolder();

} // namespace quorbin
